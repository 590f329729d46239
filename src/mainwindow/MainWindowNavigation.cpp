#include "MainWindow.h"

#include "FileKinds.h"
#include "HalconAdapterClient.h"
#include "MessageBar.h"
#include "NavigableTreeWidget.h"
#include "StatusBarTimeouts.h"
#include "WaitCursor.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QStatusBar>
#include <QUrl>

#include <algorithm>

namespace {

bool isSupportedFile(const QFileInfo &info)
{
    return info.isFile() && fileKindForSuffix(info.suffix());
}

// A row on the way down to the wanted path: its node's path is one segment longer than its
// parent's, so only that last segment has to be compared.
bool continuesPath(const DictNode *node, const DictPath &path, int depth)
{
    return node && node->path.size() == depth + 1 && node->path.at(depth) == path.at(depth);
}

// A window title treats "[*]" as the place of the modified mark; doubled it shows literally.
QString titleSafe(QString name)
{
    return name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

void hideOtherChildren(QTreeWidgetItem *row, const QTreeWidgetItem *keep)
{
    const int childCount = row->childCount();
    for (int i = 0; i < childCount; ++i) {
        QTreeWidgetItem *child = row->child(i);
        if (child != keep && !child->isHidden())
            child->setHidden(true);
    }
}

// The filter writes no flags below a row it hides, so the first hidden row on the way down has
// the filter applied below it again. The filter hides a row only when nothing below it
// matches; further down its verdict is therefore "hidden" for every row off the way, and those
// are hidden directly, which keeps a deep way linear instead of filtering each level again.
template <typename FilterBelow>
void showWayDown(QTreeWidgetItem *item, FilterBelow reapplyFilterBelow)
{
    QList<QTreeWidgetItem *> way;
    for (QTreeWidgetItem *row = item; row; row = row->parent())
        way.prepend(row);
    bool belowHiddenRow = false;
    for (int i = 0; i < way.size(); ++i) {
        QTreeWidgetItem *row = way.at(i);
        const bool last = i + 1 == way.size();
        if (belowHiddenRow) {
            row->setHidden(false);
            hideOtherChildren(row, last ? nullptr : way.at(i + 1));
        } else if (row->isHidden()) {
            belowHiddenRow = true;
            row->setHidden(false);
            reapplyFilterBelow(row);
        }
        if (!last && !row->isExpanded())
            row->setExpanded(true);
    }
}

// The window only reads what is dropped, so a drop is a copy, or a link where the source offers
// no copy; never a move, after which the source may delete the file.
bool acceptAsCopyOrLink(QDropEvent *event)
{
    const Qt::DropActions offered = event->possibleActions();
    if (offered & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (offered & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    event->accept();
    return true;
}

} // namespace

void MainWindow::openPath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        scanFolder(path, QString());
        addToRecentFiles(path);
        return;
    }
    if (isSupportedFile(info)) {
        scanFolder(info.absolutePath(), path);
        // A file that failed to load is no file to come back to.
        if (documentRoot)
            addToRecentFiles(path);
        return;
    }
    if (info.exists()) {
        const QString message = tr("Unsupported file type: %1").arg(path);
        statusBar()->showMessage(message, kErrorTimeout);
        loadErrorBar->showError(message);
        return;
    }
    removeFromRecentFiles(path);
    const QString message = tr("File not found: %1").arg(path);
    statusBar()->showMessage(message, kErrorTimeout);
    loadErrorBar->showError(message);
}

void MainWindow::scanFolder(const QString &folder, const QString &fileToSelect)
{
    loadErrorBar->hide();
    currentFolder = QDir(folder).absolutePath();
    folderFiles = listSupportedFiles(folder);
    // A folder that cannot be listed still lets the file the user named be shown.
    const QFileInfo wanted(fileToSelect);
    const LocalFile wantedFile{
        QFile::encodeName(wanted.absoluteFilePath()), wanted.absoluteFilePath()};
    if (folderFiles.isEmpty() && !fileToSelect.isEmpty() && isSupportedFile(wanted))
        folderFiles << wantedFile;
    pendingSelectionPath.clear();
    if (!folderFiles.isEmpty()) {
        const int selected = fileToSelect.isEmpty() ? -1 : int(folderFiles.indexOf(wantedFile));
        loadFileAt(std::max(selected, 0));
        return;
    }
    currentFileIndex = -1;
    populateTree(nullptr);
    // The hits pointed into the rows just removed.
    if (findBar->isVisible() && !findEdit->text().isEmpty())
        rebuildFindMatches();
    clearDetailAndPreview();
    statusBar()->showMessage(tr("No supported files found in %1").arg(folder), kNoticeTimeout);
    updatePositionLabelAndActions();
}

void MainWindow::loadFileAt(int index)
{
    if (index < 0 || index >= folderFiles.size())
        return;
    currentFileIndex = index;
    loadErrorBar->hide();
    // The readout belongs to the picture of the file that was open.
    pixelInfoLabel->clear();
    const LocalFile file = folderFiles.at(index);
    // Nothing may keep pointing into the document that is about to be replaced.
    clearDetailAndPreview();
    QString errorText;
    std::shared_ptr<DictNode> root;
    {
        const WaitCursor wait;
        const QString path = nativePathAliases.openablePath(file, &errorText);
        if (!path.isEmpty())
            root = parseFileOfKind(*client, path, jsonImportOptions, &errorText);
        // Also after a failure: the previous file's rows must not stay on screen.
        populateTree(root);
    }
    watchOpenFile(file.path);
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

bool MainWindow::restoreSelection(const DictPath &path)
{
    if (path.isEmpty())
        return false;
    QTreeWidgetItem *item = findItemByPath(treeWidget->invisibleRootItem(), path);
    if (!item) {
        treeWidget->setCurrentItem(nullptr);
        return false;
    }
    revealRow(item);
    treeWidget->setCurrentItem(item);
    treeWidget->scrollToItem(item, QAbstractItemView::EnsureVisible);
    return true;
}

void MainWindow::revealRow(QTreeWidgetItem *row)
{
    showWayDown(row, [this](QTreeWidgetItem *hidden) { reapplyTreeFilterBelow(hidden); });
}

QTreeWidgetItem *MainWindow::findItemByPath(QTreeWidgetItem *parent, const DictPath &path) const
{
    const DictNode *parentNode
        = parent == treeWidget->invisibleRootItem() ? documentRoot.get() : nodeFromItem(parent);
    return findItemByPathBelow(parent, path, parentNode ? int(parentNode->path.size()) : 0);
}

// Every node's path extends its parent's by one segment, so the search descends only into rows
// that continue the wanted path and never walks the rest of a large document. The rows below a
// row are its node's children in order, so the candidates are read off the nodes, which is far
// cheaper than asking each row for its node; an index segment is tried at its position first.
QTreeWidgetItem *MainWindow::findItemByPathBelow(
    QTreeWidgetItem *parent, const DictPath &path, int depth) const
{
    if (depth >= path.size())
        return nullptr;
    const DictNode *parentNode
        = parent == treeWidget->invisibleRootItem() ? documentRoot.get() : nodeFromItem(parent);
    const int childCount = parent->childCount();
    const bool rowsFollowNodes
        = parentNode && parentNode->children.size() == std::size_t(childCount);
    const auto nodeAt = [&](int i) {
        return rowsFollowNodes ? parentNode->children[std::size_t(i)].get()
                               : nodeFromItem(parent->child(i));
    };
    const auto search = [&](int i) -> QTreeWidgetItem * {
        const DictNode *node = nodeAt(i);
        if (!continuesPath(node, path, depth))
            return nullptr;
        QTreeWidgetItem *row = parent->child(i);
        if (nodeFromItem(row) != node)
            return nullptr;
        return depth + 1 == path.size() ? row : findItemByPathBelow(row, path, depth + 1);
    };
    const DictPathSegment &segment = path.at(depth);
    int guess = -1;
    if (segment.kind == DictPathSegmentKind::Index && segment.index >= 0
        && segment.index < childCount) {
        guess = segment.index;
        if (QTreeWidgetItem *found = search(guess))
            return found;
    }
    for (int i = 0; i < childCount; ++i) {
        if (i == guess)
            continue;
        if (QTreeWidgetItem *found = search(i))
            return found;
    }
    return nullptr;
}

void MainWindow::updatePositionLabelAndActions()
{
    if (folderFiles.isEmpty() || currentFileIndex < 0) {
        positionLabel->setText(tr("No file loaded"));
        setWindowTitle(tr("vexadict"));
        previousFileAction->setEnabled(false);
        nextFileAction->setEnabled(false);
        firstFileAction->setEnabled(false);
        lastFileAction->setEnabled(false);
        return;
    }
    const QString name = folderFiles.at(currentFileIndex).fileName();
    positionLabel->setText(
        tr("%1 / %2 — %3")
            .arg(QString::number(currentFileIndex + 1), QString::number(folderFiles.size()), name));
    setWindowTitle(tr("%1 — vexadict").arg(titleSafe(name)));
    previousFileAction->setEnabled(currentFileIndex > 0);
    nextFileAction->setEnabled(currentFileIndex < folderFiles.size() - 1);
    firstFileAction->setEnabled(previousFileAction->isEnabled());
    lastFileAction->setEnabled(nextFileAction->isEnabled());
}

void MainWindow::onOpenFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Open Folder"), currentFolder, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    scanFolder(folder, QString());
    addToRecentFiles(folder);
}

void MainWindow::onOpenFile()
{
    const QString filter = openDialogFilter();
    const QString file = QFileDialog::getOpenFileName(this, tr("Open File"), currentFolder, filter);
    if (file.isEmpty())
        return;
    scanFolder(QFileInfo(file).absolutePath(), file);
    addToRecentFiles(file);
}

void MainWindow::onReloadFile()
{
    if (currentFileIndex >= 0)
        reloadKeepingView(true);
}

void MainWindow::reloadKeepingView(bool relist)
{
    if (currentFileIndex < 0 || currentFileIndex >= folderFiles.size())
        return;
    const QList<DictPath> expanded = expandedRowPaths();
    const int scrolled = treeWidget->verticalScrollBar()->value();
    if (relist) {
        // A copy: the list it comes from is replaced.
        const LocalFile openFile = folderFiles.at(currentFileIndex);
        relistFolder(openFile);
        if (currentFileIndex < 0)
            return;
    }
    // The remembered key path selects the same row again.
    loadFileAt(currentFileIndex);
    for (const DictPath &path : expanded) {
        if (QTreeWidgetItem *row = findItemByPath(treeWidget->invisibleRootItem(), path))
            row->setExpanded(true);
    }
    treeWidget->verticalScrollBar()->setValue(scrolled);
}

// The folder's files as they are now; the open file keeps its place in them, or, when it is
// gone, the file now at its index (the last one when the list got shorter) takes it.
void MainWindow::relistFolder(const LocalFile &openFile)
{
    const int previousIndex = currentFileIndex;
    folderFiles = listSupportedFiles(currentFolder);
    if (folderFiles.isEmpty()) {
        scanFolder(currentFolder, QString());
        return;
    }
    const int index = int(folderFiles.indexOf(openFile));
    currentFileIndex = index >= 0 ? index : std::min(previousIndex, int(folderFiles.size()) - 1);
}

// Only rows below open rows can be open themselves, so the walk stays inside the open part.
QList<DictPath> MainWindow::expandedRowPaths() const
{
    QList<DictPath> paths;
    QList<QTreeWidgetItem *> open = {treeWidget->invisibleRootItem()};
    while (!open.isEmpty()) {
        QTreeWidgetItem *row = open.takeLast();
        for (int i = 0; i < row->childCount(); ++i) {
            QTreeWidgetItem *child = row->child(i);
            if (!child->isExpanded())
                continue;
            if (const DictNode *node = nodeFromItem(child))
                paths.append(node->path);
            open.append(child);
        }
    }
    return paths;
}

void MainWindow::onNextFile()
{
    if (currentFileIndex + 1 < folderFiles.size())
        loadFileAt(currentFileIndex + 1);
}

void MainWindow::onPreviousFile()
{
    if (currentFileIndex > 0)
        loadFileAt(currentFileIndex - 1);
}

void MainWindow::onFirstFile()
{
    if (currentFileIndex > 0)
        loadFileAt(0);
}

void MainWindow::onLastFile()
{
    if (currentFileIndex >= 0 && currentFileIndex + 1 < folderFiles.size())
        loadFileAt(int(folderFiles.size()) - 1);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        acceptAsCopyOrLink(event);
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            if (!acceptAsCopyOrLink(event))
                return;
            openPath(url.toLocalFile());
            return;
        }
    }
}
