#include "MainWindow.h"

void MainWindow::updateDetailPanel(const DictNode *, bool) { }

void MainWindow::onTreeCurrentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *) { }

void MainWindow::onShowAllValuesClicked() { }
