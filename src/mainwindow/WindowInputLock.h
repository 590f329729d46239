#ifndef WINDOWINPUTLOCK_H
#define WINDOWINPUTLOCK_H

#include <QList>
#include <QPointer>

class QAction;
class QMainWindow;
class QShortcut;
class QWidget;

// Takes a main window's input away for as long as it lives, all but its status bar, where the
// progress of the work being waited for and its Cancel are: the central widget, the menu bar
// and the tool bars are disabled, and so are the window's actions and shortcuts, whose keys
// would reach it otherwise. The window still paints, moves and resizes. What the lock disabled
// it enables again, and the keyboard focus goes back where it was.
class WindowInputLock
{
public:
    explicit WindowInputLock(QMainWindow *window);
    ~WindowInputLock();
    WindowInputLock(const WindowInputLock &) = delete;
    WindowInputLock &operator=(const WindowInputLock &) = delete;

private:
    QList<QPointer<QWidget>> widgets;
    QList<QPointer<QAction>> actions;
    QList<QPointer<QShortcut>> shortcuts;
    QPointer<QWidget> focus;
};

#endif // WINDOWINPUTLOCK_H
