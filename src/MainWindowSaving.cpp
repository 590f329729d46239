#include "MainWindow.h"

void MainWindow::onImageContextMenu(const QPoint &) { }

void MainWindow::onImageSaveAsNative() { }

void MainWindow::onImageSaveAllAsHobj() { }

void MainWindow::onImageSaveEachAs() { }

void MainWindow::onImageExportAsQt() { }
