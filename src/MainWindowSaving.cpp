/*
 * Saves what the preview shows, either as HALCON objects through the adapter client or as a
 * flattened picture through Qt. The context menu is built from the number of nodes in
 * previewNodes, and its actions lead to the handlers here, which check that number again. Each
 * handler asks for a path through askSaveFileName, treats an empty path as a cancelled dialog, and
 * reports the outcome in the status bar, where failures stay longer than successes.
 */
#include "MainWindow.h"

#include "HalconAdapterClient.h"
#include "ImagePreviewWidget.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>

#include <memory>

namespace {

constexpr int kNoticeTimeout = 5000;
constexpr int kErrorTimeout = 8000;

QString saveNativeFilterFor(const DictNode *node)
{
    if (node->isImage()) {
        return MainWindow::tr("HALCON Object (*.hobj);;TIFF Image (*.tiff);;PNG Image (*.png);;"
                              "JPEG Image (*.jpg);;BMP Image (*.bmp)");
    }
    if (node->objectClass() == QLatin1String("xld_cont")
        || node->objectClass() == QLatin1String("xld_poly"))
        return MainWindow::tr("HALCON Object (*.hobj);;DXF (*.dxf)");
    return MainWindow::tr("HALCON Object (*.hobj)");
}

QString fileNamePart(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

QMenu *MainWindow::createImageContextMenu()
{
    // Null means there is nothing to offer, and the caller must check for it. With a raster but no
    // preview nodes, the menu still holds the export entry, which needs only the picture.
    if (!imagePreview->hasRaster())
        return nullptr;
    auto *menu = new QMenu(this);
    if (previewNodes.size() == 1) {
        menu->addAction(tr("Save as... (HALCON native)"), this, &MainWindow::onImageSaveAsNative);
    } else if (previewNodes.size() > 1) {
        menu->addAction(
            tr("Save All as... (single .hobj)"), this, &MainWindow::onImageSaveAllAsHobj);
        menu->addAction(
            tr("Save Each As... (one file per object)"), this, &MainWindow::onImageSaveEachAs);
    }
    menu->addAction(tr("Export as..."), this, &MainWindow::onImageExportAsQt);
    return menu;
}

QString MainWindow::askSaveFileName(
    const QString &caption, const QString &startName, const QString &filter)
{
    // A prompt set in saveFileNamePrompt takes the place of the modal dialog, so the save handlers
    // can run without one. It must keep the same convention: an empty string means cancelled.
    if (saveFileNamePrompt)
        return saveFileNamePrompt(caption, startName, filter);
    return QFileDialog::getSaveFileName(this, caption, startName, filter);
}

void MainWindow::onImageContextMenu(const QPoint &pos)
{
    // exec returns only once the menu has closed. Owning the menu here deletes it then; its parent
    // alone would keep every menu opened until the window itself is destroyed.
    const std::unique_ptr<QMenu> menu(createImageContextMenu());
    if (menu)
        menu->exec(imagePreview->mapToGlobal(pos));
}

void MainWindow::onImageSaveAsNative()
{
    if (previewNodes.size() != 1)
        return;
    const DictNode *node = previewNodes.front();
    const QString path
        = askSaveFileName(tr("Save as (HALCON native)"), QString(), saveNativeFilterFor(node));
    if (path.isEmpty())
        return;
    QString error;
    if (client->saveObjectAs(node->handle, path, &error))
        statusBar()->showMessage(tr("Saved %1").arg(fileNamePart(path)), kNoticeTimeout);
    else
        statusBar()->showMessage(tr("Failed to save: %1").arg(error), kErrorTimeout);
}

void MainWindow::onImageSaveAllAsHobj()
{
    if (previewNodes.size() < 2)
        return;
    const QString path = askSaveFileName(
        tr("Save All as (single .hobj)"), QString(), tr("HALCON Object (*.hobj)"));
    if (path.isEmpty())
        return;
    QList<void *> handles;
    // The handles keep the order of previewNodes, and all of them go to the client in one call, so
    // there is a single result for the whole set.
    handles.reserve(static_cast<qsizetype>(previewNodes.size()));
    for (const DictNode *node : previewNodes)
        handles.append(node->handle);
    QString error;
    if (client->saveObjectsAs(handles, path, &error)) {
        statusBar()->showMessage(
            tr("Saved %1 objects to %2").arg(handles.size()).arg(fileNamePart(path)),
            kNoticeTimeout);
    } else {
        statusBar()->showMessage(tr("Failed to save: %1").arg(error), kErrorTimeout);
    }
}

void MainWindow::onImageSaveEachAs()
{
    if (previewNodes.size() < 2)
        return;
    // The list changes with the selection, and a dialog lets events through.
    const std::vector<const DictNode *> nodes = previewNodes;
    // Counts only files really written. With three objects, one dialog cancelled and one save
    // failing, the message reads "Saved 1 of 3 objects"; a cancelled dialog skips its object and
    // the loop goes on to the next.
    int saved = 0;
    for (const DictNode *node : nodes) {
        const QString path = askSaveFileName(tr("Save \"%1\" as...").arg(node->label),
            node->label + QLatin1String(".hobj"), saveNativeFilterFor(node));
        if (!path.isEmpty() && client->saveObjectAs(node->handle, path))
            ++saved;
    }
    statusBar()->showMessage(
        tr("Saved %1 of %2 objects").arg(saved).arg(nodes.size()), kNoticeTimeout);
}

void MainWindow::onImageExportAsQt()
{
    // Rendered before the dialog opens, so the exported picture is the one on display when the
    // action was chosen, even if the preview changes meanwhile.
    const QImage snapshot = imagePreview->renderFlattenedSnapshot();
    if (snapshot.isNull())
        return;
    const QString path = askSaveFileName(
        tr("Export as"), QString(), tr("PNG Image (*.png);;JPEG Image (*.jpg);;BMP Image (*.bmp)"));
    if (path.isEmpty())
        return;
    // QImage picks the format from the file name's suffix, so a name without a suffix it knows
    // ends in the failure message.
    if (snapshot.save(path))
        statusBar()->showMessage(tr("Exported %1").arg(fileNamePart(path)), kNoticeTimeout);
    else
        statusBar()->showMessage(tr("Failed to export %1").arg(fileNamePart(path)), kErrorTimeout);
}
