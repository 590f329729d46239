// WindowInputLock on a small main window: what it takes away while it lives, and that it gives
// back exactly what it took.
#include "WindowInputLock.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

// The tests put the lock in an inner block, so its destructor has run by the first check after the
// block. What follows the closing brace is therefore what the release gave back.
class TestWindowInputLock : public QObject
{
    Q_OBJECT

private slots:
    void lockAndRelease_data();
    void lockAndRelease();
    void shortcutDoesNotFireWhileLocked();
};

namespace {

// A window with a central line edit, a menu bar, a tool bar, an action of the window with a
// shortcut, a shortcut object and a button in the status bar.
struct Window
{
    QMainWindow main;
    // Made without a parent. setCentralWidget() hands it to the window, which deletes it, so
    // Window needs no destructor.
    QLineEdit *edit = new QLineEdit;
    QToolBar *tools = nullptr;
    QAction *action = nullptr;
    QShortcut *shortcut = nullptr;
    QPushButton *cancel = nullptr;

    Window()
    {
        main.setCentralWidget(edit);
        main.menuBar()->addMenu(QStringLiteral("File"));
        tools = main.addToolBar(QStringLiteral("Tools"));
        action = new QAction(QStringLiteral("Reload"), &main);
        action->setShortcut(QKeySequence(Qt::Key_F5));
        // The window holds the action as well as the tool bar does, so F5 stays live through the
        // window even when the tool bar is disabled. Only disabling the action itself stops it.
        main.addAction(action);
        tools->addAction(action);
        shortcut = new QShortcut(QKeySequence(Qt::Key_F6), &main);
        cancel = new QPushButton(QStringLiteral("Cancel"));
        main.statusBar()->addWidget(cancel);
    }
};

} // namespace

void TestWindowInputLock::lockAndRelease_data()
{
    QTest::addColumn<bool>("actionWasEnabled");
    QTest::addColumn<bool>("toolsWereEnabled");
    QTest::newRow("all enabled") << true << true;
    QTest::newRow("a disabled action stays disabled") << false << true;
    QTest::newRow("a disabled tool bar stays disabled") << true << false;
}

void TestWindowInputLock::lockAndRelease()
{
    QFETCH(bool, actionWasEnabled);
    QFETCH(bool, toolsWereEnabled);
    Window window;
    // The states are set before the lock exists, so a release that simply enabled everything would
    // fail the two rows that start with something disabled.
    window.action->setEnabled(actionWasEnabled);
    window.tools->setEnabled(toolsWereEnabled);
    window.main.show();
    QVERIFY(QTest::qWaitForWindowActive(&window.main));
    window.edit->setFocus();
    // Focus has to be in the edit before the lock is made, or the last check could not tell focus
    // given back from focus never held.
    QTRY_VERIFY(window.edit->hasFocus());
    {
        const WindowInputLock lock(&window.main);
        QVERIFY(!window.edit->isEnabled());
        QVERIFY(!window.main.menuBar()->isEnabled());
        QVERIFY(!window.tools->isEnabled());
        QVERIFY(!window.action->isEnabled());
        QVERIFY(!window.shortcut->isEnabled());
        // isEnabled() is false below a disabled parent, so these two lines also show that the lock
        // leaves the main window itself enabled.
        QVERIFY(window.main.statusBar()->isEnabled());
        QVERIFY(window.cancel->isEnabled());
        QVERIFY(!window.edit->hasFocus());
    }
    QVERIFY(window.edit->isEnabled());
    QVERIFY(window.main.menuBar()->isEnabled());
    QCOMPARE(window.tools->isEnabled(), toolsWereEnabled);
    QCOMPARE(window.action->isEnabled(), actionWasEnabled);
    QVERIFY(window.shortcut->isEnabled());
    QVERIFY(window.edit->hasFocus());
}

void TestWindowInputLock::shortcutDoesNotFireWhileLocked()
{
    Window window;
    window.main.show();
    QVERIFY(QTest::qWaitForWindowActive(&window.main));
    QSignalSpy triggered(window.action, &QAction::triggered);
    QSignalSpy activated(window.shortcut, &QShortcut::activated);
    {
        const WindowInputLock lock(&window.main);
        QTest::keyClick(&window.main, Qt::Key_F5);
        QTest::keyClick(&window.main, Qt::Key_F6);
    }
    // Zero alone could mean that the keys never reach the window. The same two keys after the
    // release must count once each, which also shows that the presses made under the lock are not
    // replayed.
    QCOMPARE(triggered.size(), 0);
    QCOMPARE(activated.size(), 0);
    QTest::keyClick(&window.main, Qt::Key_F5);
    QTest::keyClick(&window.main, Qt::Key_F6);
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(activated.size(), 1);
}

QTEST_MAIN(TestWindowInputLock)
#include "tst_windowinputlock.moc"
