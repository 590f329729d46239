/*
 * Puts the adapter path in a member and shows the opened file's name in the window title.
 */
#include "MainWindow.h"

#include <QFileInfo>

MainWindow::MainWindow(const QString &adapterPath, QWidget *parent)
    : QMainWindow(parent)
    , adapterPath(adapterPath)
{
    setWindowTitle(tr("vexadict"));
}

MainWindow::~MainWindow() = default;

void MainWindow::openPath(const QString &path)
{
    setWindowTitle(tr("%1 — vexadict").arg(QFileInfo(path).fileName()));
}
