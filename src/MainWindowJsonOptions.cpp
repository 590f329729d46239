/*
 * Defines the JSON import options handler with an empty body; calling it does nothing.
 */
#include "MainWindow.h"

void MainWindow::onJsonImportOptions() { }
