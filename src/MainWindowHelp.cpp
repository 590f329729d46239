/*
 * Defines three handlers with empty bodies, so calling them changes nothing.
 */
#include "MainWindow.h"

void MainWindow::onHelpContents() { }

void MainWindow::onThirdPartyLicenses() { }

void MainWindow::onAbout() { }
