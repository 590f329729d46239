#include "MainWindow.h"

#include "HalconAdapterClient.h"
#include "ImagePreviewWidget.h"
#include "ObjectClassNames.h"
#include "SaveFileNames.h"
#include "StatusBarTimeouts.h"
#include "WindowInputLock.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// How often the pages or frames written are shown while a file is saved.
constexpr int kSaveProgressInterval = 100;

QString saveNativeFilterFor(const DictNode *node)
{
    if (node->isImage()) {
        return MainWindow::tr("HALCON Object (*.hobj);;TIFF Image (*.tiff);;PNG Image (*.png);;"
                              "JPEG Image (*.jpg);;BMP Image (*.bmp)");
    }
    if (node->objectClass() == kContourClass || node->objectClass() == kPolygonClass)
        return MainWindow::tr("HALCON Object (*.hobj);;DXF (*.dxf)");
    return MainWindow::tr("HALCON Object (*.hobj)");
}

QString fileNamePart(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Writes the picture in the format its suffix names, beside the target first and renamed over
// it once complete, so that a failed export keeps the old file; a named pipe or device as
// target is refused, since opening it would block or write elsewhere.
bool writePicture(const QImage &picture, const QString &path, QString &reason)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        reason = target.isDir() ? MainWindow::tr("it is a folder")
                                : MainWindow::tr("not a regular file");
        return false;
    }
    const QByteArray format = target.suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        reason = format.isEmpty()
            ? MainWindow::tr("the file name has no suffix")
            : MainWindow::tr("pictures cannot be written as .%1").arg(QString::fromLatin1(format));
        return false;
    }
    // Encoded in memory first: Qt's writers do not all notice a write that fails under them,
    // and its PNG writer then loses its line buffer.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture)) {
        reason = writer.error() != QImageWriter::UnknownError
            ? writer.errorString()
            : MainWindow::tr("the image writer gave no reason");
        return false;
    }
    // Unbuffered, so that a failed write fails the call with the system's reason; a short
    // write is no error to QFile, and writing on after it brings that reason out.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
        return false;
    }
    qint64 done = 0;
    while (done < encoded.size()) {
        const qint64 written = file.write(encoded.constData() + done, encoded.size() - done);
        if (written <= 0)
            break;
        done += written;
    }
    if (done == encoded.size() && file.error() == QFileDevice::NoError && file.commit())
        return true;
    reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                  : MainWindow::tr("the disk took only part of it");
    file.cancelWriting();
    return false;
}

} // namespace

QMenu *MainWindow::createImageContextMenu()
{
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
    QString selectedFilter;
    const QString path = saveFileNamePrompt
        ? saveFileNamePrompt(caption, startName, filter, &selectedFilter)
        : QFileDialog::getSaveFileName(this, caption, startName, filter, &selectedFilter);
    return nameWithFilterSuffix(path, selectedFilter.isEmpty() ? filter : selectedFilter);
}

QString MainWindow::saveStartName(
    const QString &nodeLabel, const QString &suffix, const QString &fallback) const
{
    if (currentFileIndex < 0 || currentFileIndex >= folderFiles.size())
        return fallback;
    return madeSaveName(folderFiles.at(currentFileIndex).path, nodeLabel, suffix);
}

void MainWindow::onImageContextMenu(const QPoint &pos)
{
    const std::unique_ptr<QMenu> menu(createImageContextMenu());
    if (menu)
        menu->exec(imagePreview->mapToGlobal(pos));
}

void MainWindow::showSaveProgress(const QString &name, const SaveProgress &progress)
{
    const qint64 total = progress.total.load();
    if (total <= 0) {
        loadLabel->setText(tr("Saving %1...").arg(name));
        loadProgressBar->setRange(0, 0);
        return;
    }
    const qint64 done = std::clamp<qint64>(progress.done.load(), 0, total);
    loadLabel->setText(tr("Saving %1: %2 of %3").arg(name).arg(done).arg(total));
    // A bar counts in int; a longer save moves it in steps of more than one.
    const qint64 step = total / std::numeric_limits<int>::max() + 1;
    loadProgressBar->setRange(0, int(total / step));
    loadProgressBar->setValue(int(done / step));
}

// The reader the save uses is the one the preview, the detail panel and the find read from,
// so the window takes no input until the save ends; a load asked for meanwhile (the file
// changed on disk, a drop) runs after it. The result is taken only here, once no handler
// above is running any more.
bool MainWindow::runSave(
    const QString &path, const std::function<bool(SaveProgress &)> &save, bool *cancelled)
{
    const QString name = fileNamePart(path);
    const bool existed = QFileInfo::exists(path);
    // A save started while a file loads borrows the load's panel and gives it back after.
    const bool panelShown = loadPanel->isVisible();
    const QString loadText = loadLabel->text();
    const WindowInputLock lock(this);
    SaveProgress progress;
    bool saved = false;
    activeSave = &progress;
    saveThread = QThread::create([&] { saved = save(progress); });
    QEventLoop loop;
    connect(saveThread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer ticker;
    ticker.setInterval(kSaveProgressInterval);
    connect(&ticker, &QTimer::timeout, this, [&] { showSaveProgress(name, progress); });
    showSaveProgress(name, progress);
    loadCancelButton->setEnabled(client->hasSaveProgress());
    loadPanel->show();
    ticker.start();
    saveThread->start();
    loop.exec();
    // The loop also ends when the application quits; the worker must not outlive the client,
    // and the old file stays.
    if (!saveThread->isFinished())
        progress.cancelRequested = true;
    saveThread->wait();
    ticker.stop();
    delete saveThread;
    saveThread = nullptr;
    activeSave = nullptr;
    loadCancelButton->setEnabled(true);
    loadProgressBar->setRange(0, 0);
    loadLabel->setText(loadText);
    loadPanel->setVisible(panelShown);
    if (pendingLoad && !activeLoad) {
        QTimer::singleShot(0, this, [this] {
            if (!pendingLoad || activeLoad || activeSave)
                return;
            const LoadRequest next = std::move(*pendingLoad);
            pendingLoad.reset();
            requestLoad(next);
        });
    }
    const bool stopped = !saved && progress.cancelled;
    if (cancelled)
        *cancelled = stopped;
    if (stopped) {
        statusBar()->showMessage(existed
                ? tr("Saving %1 cancelled; the file is as it was").arg(name)
                : tr("Saving %1 cancelled; nothing was written").arg(name),
            kNoticeTimeout);
    }
    return saved;
}

void MainWindow::onImageSaveAsNative()
{
    if (previewNodes.size() != 1)
        return;
    const DictNode *node = previewNodes.front();
    // Only what the adapter's writers write is offered, the first of it in the start name.
    const QString filter = filterForSuffixes(saveNativeFilterFor(node), client->saveSuffixes());
    const QString path = askSaveFileName(tr("Save as (HALCON native)"),
        saveStartName(node->label, firstFilterSuffix(filter), QString()), filter);
    if (path.isEmpty())
        return;
    QString error;
    bool cancelled = false;
    const HalconAdapterClient *saver = client.get();
    void *handle = node->handle;
    const auto save = [&](SaveProgress &progress) {
        return saver->saveObjectAs(handle, path, &error, &progress);
    };
    if (runSave(path, save, &cancelled))
        statusBar()->showMessage(tr("Saved %1").arg(fileNamePart(path)), kNoticeTimeout);
    else if (!cancelled)
        statusBar()->showMessage(tr("Failed to save: %1").arg(error), kErrorTimeout);
}

void MainWindow::onImageSaveAllAsHobj()
{
    if (previewNodes.size() < 2)
        return;
    const QString path = askSaveFileName(tr("Save All as (single .hobj)"),
        saveStartName(QString(), QStringLiteral(".hobj"), QString()), tr("HALCON Object (*.hobj)"));
    if (path.isEmpty())
        return;
    QList<void *> handles;
    handles.reserve(static_cast<qsizetype>(previewNodes.size()));
    for (const DictNode *node : previewNodes)
        handles.append(node->handle);
    QString error;
    bool cancelled = false;
    const HalconAdapterClient *saver = client.get();
    const auto save = [&](SaveProgress &progress) {
        return saver->saveObjectsAs(handles, path, &error, &progress);
    };
    if (runSave(path, save, &cancelled)) {
        statusBar()->showMessage(
            tr("Saved %1 objects to %2").arg(handles.size()).arg(fileNamePart(path)),
            kNoticeTimeout);
    } else if (!cancelled) {
        statusBar()->showMessage(tr("Failed to save: %1").arg(error), kErrorTimeout);
    }
}

void MainWindow::onImageSaveEachAs()
{
    if (previewNodes.size() < 2)
        return;
    // The list changes with the selection, and a dialog lets events through.
    const std::vector<const DictNode *> nodes = previewNodes;
    int saved = 0;
    // A cancelled save, as a cancelled dialog, skips its node.
    for (const DictNode *node : nodes) {
        const QString filter = filterForSuffixes(saveNativeFilterFor(node), client->saveSuffixes());
        const QString suffix = firstFilterSuffix(filter);
        const QString path = askSaveFileName(tr("Save \"%1\" as...").arg(node->label),
            saveStartName(node->label, suffix, node->label + suffix), filter);
        if (path.isEmpty())
            continue;
        const HalconAdapterClient *saver = client.get();
        void *handle = node->handle;
        const auto save = [&](SaveProgress &progress) {
            return saver->saveObjectAs(handle, path, nullptr, &progress);
        };
        if (runSave(path, save))
            ++saved;
    }
    statusBar()->showMessage(
        tr("Saved %1 of %2 objects").arg(saved).arg(nodes.size()), kNoticeTimeout);
}

void MainWindow::onImageExportAsQt()
{
    const QImage snapshot = imagePreview->renderFlattenedSnapshot();
    if (snapshot.isNull())
        return;
    const QString label = previewNodes.size() == 1 ? previewNodes.front()->label : QString();
    const QString path
        = askSaveFileName(tr("Export as"), saveStartName(label, QStringLiteral(".png"), QString()),
            tr("PNG Image (*.png);;JPEG Image (*.jpg);;BMP Image (*.bmp)"));
    if (path.isEmpty())
        return;
    QString reason;
    if (writePicture(snapshot, path, reason)) {
        statusBar()->showMessage(tr("Exported %1").arg(fileNamePart(path)), kNoticeTimeout);
    } else {
        statusBar()->showMessage(
            tr("Failed to export %1: %2").arg(fileNamePart(path), reason), kErrorTimeout);
    }
}

void MainWindow::onSaveShownObjects()
{
    if (previewNodes.size() == 1)
        onImageSaveAsNative();
    else if (previewNodes.size() > 1)
        onImageSaveAllAsHobj();
}
