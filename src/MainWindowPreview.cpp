#include "MainWindow.h"

void MainWindow::onTreeSelectionChanged() { }

void MainWindow::onPathImagePreviewToggled(bool) { }

void MainWindow::onPreviousObjectInIconic() { }

void MainWindow::onNextObjectInIconic() { }

void MainWindow::updateImagePreview(const DictNode *) { }

void MainWindow::updateCompositeImagePreview(const QList<QTreeWidgetItem *> &) { }

void MainWindow::updateMixedObjectPreview(const DictNode *) { }
