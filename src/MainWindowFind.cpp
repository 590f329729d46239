#include "MainWindow.h"

void MainWindow::onFindBarShow() { }

void MainWindow::onFindNextRequested() { }

void MainWindow::onFindPreviousRequested() { }

void MainWindow::onFindBarClosed() { }

void MainWindow::rebuildFindMatches() { }

void MainWindow::applyFindHighlighting() { }

void MainWindow::jumpToFindMatch(int) { }

void MainWindow::updateFindStatusLabel() { }

void MainWindow::applyRegexOptionRule(bool) { }

void MainWindow::applyKeysOptionRule(bool) { }

void MainWindow::applyValuesOptionRule(bool) { }
