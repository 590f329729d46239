/*
 * Gives the window's recent-files handlers empty bodies, so calling them changes nothing.
 */
#include "MainWindow.h"

void MainWindow::addToRecentFiles(const QString &) { }

void MainWindow::removeFromRecentFiles(const QString &) { }

void MainWindow::updateRecentFilesMenu() { }

void MainWindow::onOpenRecentFile() { }

void MainWindow::onClearRecentFiles() { }
