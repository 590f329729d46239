// Loading a file in a worker thread while the window stays live: the parse, the tree build and
// the measure of the columns run off the window's thread, the window shows the file being
// loaded with a busy bar, the nodes built so far and Cancel, and a request that comes in
// meanwhile (Page Down, another file) cancels the running load and follows it.
#include "MainWindow.h"

#include "ColumnWidthMeter.h"
#include "FileKinds.h"
#include "HalconAdapterClient.h"
#include "MessageBar.h"
#include "NavigableTreeWidget.h"
#include "StatusBarTimeouts.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {

// How often the count of nodes built is shown while a file loads.
constexpr int kProgressInterval = 100;

} // namespace

void MainWindow::createLoadProgress()
{
    loadPanel = new QWidget(this);
    loadPanel->setObjectName(QStringLiteral("loadPanel"));
    loadLabel = new QLabel(loadPanel);
    loadLabel->setObjectName(QStringLiteral("loadLabel"));
    loadLabel->setTextFormat(Qt::PlainText);
    // The adapter tells nothing of a parse until it is done: a busy bar.
    loadProgressBar = new QProgressBar(loadPanel);
    loadProgressBar->setObjectName(QStringLiteral("loadProgressBar"));
    loadProgressBar->setRange(0, 0);
    loadProgressBar->setMaximumWidth(160);
    loadCancelButton = new QPushButton(tr("Cancel"), loadPanel);
    loadCancelButton->setObjectName(QStringLiteral("loadCancelButton"));
    connect(loadCancelButton, &QPushButton::clicked, this, &MainWindow::onCancelLoad);
    auto *layout = new QHBoxLayout(loadPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(loadLabel);
    layout->addWidget(loadProgressBar);
    layout->addWidget(loadCancelButton);
    layout->addStretch(1);
    loadPanel->hide();
    statusBar()->addWidget(loadPanel, 1);
}

void MainWindow::onCancelLoad()
{
    // A save started during a load has the panel, and its Cancel, until it ends.
    if (activeSave) {
        activeSave->cancelRequested = true;
        return;
    }
    pendingLoad.reset();
    if (activeLoad)
        activeLoad->cancelled = true;
}

void MainWindow::requestLoad(const LoadRequest &request)
{
    if (activeLoad || activeSave) {
        // Only the newest request counts; the running load is given up for it. A save runs on
        // the reader a load may use, so a load waits for the save to end.
        pendingLoad = request;
        if (activeLoad)
            activeLoad->cancelled = true;
        return;
    }
    std::optional<LoadRequest> next = request;
    while (next) {
        const LoadRequest current = std::move(*next);
        next.reset();
        runLoad(current);
        std::swap(next, pendingLoad);
    }
}

// Waits in an event loop of its own, so that the window paints, the Cancel button works and
// further requests come in while the worker parses; the result is taken only here, once no
// handler above is running any more.
void MainWindow::runLoad(const LoadRequest &request)
{
    const LocalFile &file = request.files.at(request.index);
    loadErrorBar->hide();
    HalconAdapterClient *loader = client.get();
    if (request.step) {
        // A step leaves the previous file for good: its document is released before the next
        // one is built, and the adapter reuses its reader's memory for it.
        currentFileIndex = request.index;
        clearDetailAndPreview();
        populateTree(nullptr);
        findMatches.clear();
        currentMatchIndex = -1;
        updatePositionLabelAndActions();
    } else if (documentRoot) {
        // The previous document stays usable until the next one is there, on its own reader.
        if (!spareClient)
            spareClient = std::make_unique<HalconAdapterClient>(adapterPath);
        loader = spareClient.get();
    }

    ParseProgress progress;
    std::shared_ptr<DictNode> root;
    std::optional<DocumentTextWidths> textWidths;
    QString errorText;
    // A name that is not valid UTF-8 is opened through a link; made here, off the worker.
    const QString path = nativePathAliases.openablePath(file, &errorText);
    if (path.isEmpty()) {
        finishLoad(request, root, std::nullopt, errorText, false);
        return;
    }
    const JsonImportOptions options = jsonImportOptions;
    // The columns are sized from every node of the document, a walk that would hold up the
    // window for a large one: it is done in the worker, in the tree's font.
    const QFont treeFont = treeWidget->font();
    const int indentation = treeWidget->indentation();
    loader->setParseProgress(&progress);
    activeLoad = &progress;
    loadThread = QThread::create([&] {
        // A document let go of before, such as the one a step leaves, is freed first.
        documentReleaser.waitUntilFreed();
        root = parseFileOfKind(*loader, path, options, &errorText);
        if (root)
            textWidths
                = measureDocumentTextWidths(*root, treeFont, indentation, &progress.cancelled);
    });
    QEventLoop loop;
    connect(loadThread, &QThread::finished, &loop, &QEventLoop::quit);
    const QString name = file.fileName();
    QTimer ticker;
    ticker.setInterval(kProgressInterval);
    // While the adapter parses there is no node to count yet; the count starts with the walk.
    connect(&ticker, &QTimer::timeout, this, [&] {
        const qint64 nodes = progress.nodes.load();
        if (!activeSave && nodes > 0)
            loadLabel->setText(tr("Loading %1: %2 nodes").arg(name).arg(nodes));
    });
    loadLabel->setText(tr("Loading %1...").arg(name));
    loadPanel->show();
    ticker.start();
    loadThread->start();
    loop.exec();
    // The loop also ends when the application quits; the worker must not outlive the client.
    if (!loadThread->isFinished())
        progress.cancelled = true;
    loadThread->wait();
    ticker.stop();
    delete loadThread;
    loadThread = nullptr;
    activeLoad = nullptr;
    loader->setParseProgress(nullptr);
    loadPanel->hide();

    if (progress.cancelled) {
        // The tree is never half built; a step has nothing left to show.
        documentReleaser.release(std::move(root));
        if (!pendingLoad)
            statusBar()->showMessage(tr("Loading %1 cancelled").arg(name), kNoticeTimeout);
        return;
    }
    // A font or indentation changed meanwhile leaves the measuring to populateTree.
    if (treeWidget->font() != treeFont || treeWidget->indentation() != indentation)
        textWidths.reset();
    finishLoad(request, root, textWidths, errorText, loader != client.get());
}

void MainWindow::finishLoad(const LoadRequest &request, const std::shared_ptr<DictNode> &root,
    const std::optional<DocumentTextWidths> &textWidths, const QString &errorText,
    bool onSpareReader)
{
    currentFolder = request.folder;
    folderFiles = request.files;
    currentFileIndex = request.index;
    if (request.forgetSelection)
        pendingSelectionPath.clear();
    // The readout belongs to the picture of the file that was open.
    pixelInfoLabel->clear();
    const LocalFile &file = request.files.at(request.index);
    // Nothing may keep pointing into the document that is about to be replaced.
    clearDetailAndPreview();
    populateTree(nullptr);
    if (root && onSpareReader)
        std::swap(client, spareClient); // the document's handles belong to the loading reader
    // Also after a failure: the previous file's rows must not stay on screen.
    populateTree(root, textWidths);
    watchOpenFile(file.path);
    // Selecting the first row may decode an image for a while: the window tells meanwhile
    // which file is open.
    updatePositionLabelAndActions();
    if (root) {
        // A copy, because selecting a row rewrites pendingSelectionPath.
        const DictPath wanted = pendingSelectionPath;
        if (!restoreSelection(wanted)) {
            if (treeWidget->topLevelItemCount() > 0)
                treeWidget->setCurrentItem(treeWidget->topLevelItem(0));
            else
                clearDetailAndPreview();
            // The path stays the one the user chose: a file without it shows its first row,
            // and the next file that has it selects it again.
            if (!wanted.isEmpty())
                pendingSelectionPath = wanted;
        }
    } else {
        clearDetailAndPreview();
        const QString message = tr("Failed to parse %1: %2").arg(file.fileName(), errorText);
        statusBar()->showMessage(message, kErrorTimeout);
        loadErrorBar->showError(message);
    }
    if (findBar->isVisible() && !findEdit->text().isEmpty())
        rebuildFindMatches();
    updatePositionLabelAndActions();
}
