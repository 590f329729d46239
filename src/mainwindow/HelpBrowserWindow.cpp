/*
 * Builds a separate top-level window around one text browser that loads the given document during
 * construction and takes its window title from it.
 */
#include "HelpBrowserWindow.h"

#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpBrowserWindow::HelpBrowserWindow(const QUrl &document, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    textBrowser = new QTextBrowser(this);
    textBrowser->setObjectName(QStringLiteral("helpBrowser"));
    textBrowser->setOpenExternalLinks(true);
    // The document is loaded here, before the title is read below; with the source still unset,
    // documentTitle() would be empty and the window would get the fallback title.
    textBrowser->setSource(document);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textBrowser);

    auto *closeShortcut = new QShortcut(QKeySequence::Close, this);
    connect(closeShortcut, &QShortcut::activated, this, &QWidget::close);
    auto *escapeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escapeShortcut, &QShortcut::activated, this, &QWidget::close);

    const QString title = textBrowser->documentTitle();
    setWindowTitle(title.isEmpty() ? tr("vexadict") : title);
    resize(820, 720);
}
