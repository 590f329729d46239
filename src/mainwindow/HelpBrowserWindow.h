#ifndef HELPBROWSERWINDOW_H
#define HELPBROWSERWINDOW_H

#include <QWidget>

class QTextBrowser;
class QUrl;

// A window of the program's own that shows one of its HTML documents, for desktops without a
// handler for local HTML files. Links to web pages go to the desktop's browser.
class HelpBrowserWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HelpBrowserWindow(const QUrl &document, QWidget *parent = nullptr);

    QTextBrowser *browser() const { return textBrowser; }

private:
    QTextBrowser *textBrowser = nullptr;
};

#endif // HELPBROWSERWINDOW_H
