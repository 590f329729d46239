#include "MainWindow.h"

#include <QFileInfo>

void MainWindow::openPath(const QString &path)
{
    setWindowTitle(tr("%1 — vexadict").arg(QFileInfo(path).fileName()));
}

void MainWindow::scanFolder(const QString &, const QString &) { }

void MainWindow::loadFileAt(int) { }

bool MainWindow::restoreSelection(const QList<DictPathSegment> &)
{
    return false;
}

QTreeWidgetItem *MainWindow::findItemByPath(QTreeWidgetItem *, const QList<DictPathSegment> &) const
{
    return nullptr;
}

void MainWindow::updatePositionLabelAndActions() { }

void MainWindow::onOpenFolder() { }

void MainWindow::onOpenFile() { }

void MainWindow::onReloadFile() { }

void MainWindow::onNextFile() { }

void MainWindow::onPreviousFile() { }

void MainWindow::dragEnterEvent(QDragEnterEvent *) { }

void MainWindow::dropEvent(QDropEvent *) { }
