#include "MainWindow.h"

#include "FileKinds.h"
#include "HalconAdapterClient.h"
#include "MessageBar.h"
#include "NavigableTreeWidget.h"
#include "NodeTreeItem.h"
#include "StatusBarTimeouts.h"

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
    return node && node->depth == depth + 1 && node->segment() == path.at(depth);
}

// A window title treats "[*]" as the place of the modified mark; doubled it shows literally.
QString titleSafe(QString name)
{
    return name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// Every node's path extends its parent's by one segment, so the search descends only into
// nodes that continue the wanted path and never walks the rest of a large document; an index
// segment is tried at its position first. The nodes are searched rather than the rows, which
// may not exist yet.
const DictNode *findNodeBelow(const DictNode &parent, const DictPath &path, int depth)
{
    if (depth >= path.size())
        return nullptr;
    const auto childCount = qsizetype(parent.children.size());
    const auto search = [&](qsizetype i) -> const DictNode * {
        const DictNode *node = parent.children[std::size_t(i)].get();
        if (!continuesPath(node, path, depth))
            return nullptr;
        return depth + 1 == path.size() ? node : findNodeBelow(*node, path, depth + 1);
    };
    const DictPathSegment &segment = path.at(depth);
    qsizetype guess = -1;
    if (segment.kind == DictPathSegmentKind::Index && segment.index >= 0
        && segment.index < childCount) {
        guess = segment.index;
        if (const DictNode *found = search(guess))
            return found;
    }
    for (qsizetype i = 0; i < childCount; ++i) {
        if (i == guess)
            continue;
        if (const DictNode *found = search(i))
            return found;
    }
    return nullptr;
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
    const QString absoluteFolder = QDir(folder).absolutePath();
    QList<LocalFile> files = listSupportedFiles(folder);
    // A folder that cannot be listed still lets the file the user named be shown.
    const QFileInfo wanted(fileToSelect);
    const LocalFile wantedFile{
        QFile::encodeName(wanted.absoluteFilePath()), wanted.absoluteFilePath()};
    if (files.isEmpty() && !fileToSelect.isEmpty() && isSupportedFile(wanted))
        files << wantedFile;
    if (!files.isEmpty()) {
        const int selected = fileToSelect.isEmpty() ? -1 : int(files.indexOf(wantedFile));
        // The folder becomes the current one when its file is loaded; a cancelled load leaves
        // the previous folder and document as they were.
        requestLoad(LoadRequest{files, absoluteFolder, std::max(selected, 0), false, true});
        return;
    }
    currentFolder = absoluteFolder;
    folderFiles.clear();
    pendingSelectionPath.clear();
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
    requestLoad(LoadRequest{folderFiles, currentFolder, index, false, false});
}

void MainWindow::stepToFile(int index)
{
    if (index < 0 || index >= folderFiles.size())
        return;
    requestLoad(LoadRequest{folderFiles, currentFolder, index, true, false});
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
    revealRows({row});
}

// The filter writes no flags below a row it hides, and hides a row only when nothing below it
// matches; below the first hidden row on the way down every row off the way is therefore
// hidden, whatever its flag last held. The flags are written first and each parent whose rows
// in the tree change has them replaced once, deepest first, so that rows coming back bring
// their own rows along.
void MainWindow::revealRows(const std::vector<QTreeWidgetItem *> &rows)
{
    // A filter still running would go on writing flags over the way shown here.
    finishTreeFilter();
    treeWidget->beginRowChange();
    std::vector<QTreeWidgetItem *> changed;
    std::vector<QTreeWidgetItem *> toExpand;
    const QTreeWidgetItem *shownParent = nullptr;
    for (QTreeWidgetItem *row : rows) {
        if (!row)
            continue;
        // Rows come in tree order, so most share their parent with the row before, whose way
        // is shown already; only the row itself may still be hidden then.
        if (row->parent() && row->parent() == shownParent && !NodeTreeItem::of(row)->isRowHidden())
            continue;
        const std::vector<QTreeWidgetItem *> way = nodeWay(NodeTreeItem::of(row)->node());
        QTreeWidgetItem *parent = treeWidget->invisibleRootItem();
        bool belowHiddenRow = false;
        for (std::size_t i = 0; i < way.size(); ++i) {
            QTreeWidgetItem *item = way[i];
            QTreeWidgetItem *next = i + 1 < way.size() ? way[i + 1] : nullptr;
            NodeTreeItem *wayRow = NodeTreeItem::of(item);
            if (wayRow->isRowHidden()) {
                wayRow->setRowHidden(false);
                changed.push_back(parent);
                belowHiddenRow = true;
            }
            if (belowHiddenRow) {
                const int count = treeWidget->childRowCount(item);
                for (int c = 0; c < count; ++c) {
                    NodeTreeItem *child = NodeTreeItem::of(treeWidget->childRow(item, c));
                    if (child != next && !child->isRowHidden()) {
                        child->setRowHidden(true);
                        changed.push_back(item);
                    }
                }
            }
            if (next) {
                wayRow->setExpandWanted(true);
                toExpand.push_back(item);
            }
            parent = item;
        }
        shownParent = row->parent();
    }
    const auto depth = [this](const QTreeWidgetItem *item) {
        return item == treeWidget->invisibleRootItem() ? -1 : NodeTreeItem::of(item)->node()->depth;
    };
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    std::stable_sort(changed.begin(), changed.end(),
        [&](const QTreeWidgetItem *a, const QTreeWidgetItem *b) { return depth(a) > depth(b); });
    std::sort(toExpand.begin(), toExpand.end());
    toExpand.erase(std::unique(toExpand.begin(), toExpand.end()), toExpand.end());
    // The rows a batch moves are laid out once, not at every change.
    if (!changed.empty())
        treeWidget->scheduleRelayout();
    for (QTreeWidgetItem *parent : changed) {
        QList<QTreeWidgetItem *> shown;
        const int count = treeWidget->childRowCount(parent);
        for (int c = 0; c < count; ++c) {
            QTreeWidgetItem *child = treeWidget->childRow(parent, c);
            if (!NodeTreeItem::of(child)->isRowHidden())
                shown.append(child);
        }
        treeWidget->setShownChildRows(parent, shown);
    }
    toExpand.erase(std::remove_if(toExpand.begin(), toExpand.end(),
                       [this](QTreeWidgetItem *item) {
                           return !treeWidget->isInTree(item) || item->isExpanded();
                       }),
        toExpand.end());
    // So are the rows a batch opens; a single row opened on a laid-out tree is laid out by the
    // view on its own, which is cheaper.
    if (toExpand.size() > 1)
        treeWidget->scheduleRelayout();
    for (QTreeWidgetItem *item : toExpand)
        item->setExpanded(true);
    treeWidget->endRowChange();
}

QTreeWidgetItem *MainWindow::findItemByPath(QTreeWidgetItem *parent, const DictPath &path)
{
    const DictNode *parentNode
        = parent == treeWidget->invisibleRootItem() ? documentRoot.get() : nodeFromItem(parent);
    if (!parentNode)
        return nullptr;
    return itemForNode(findNodeBelow(*parentNode, path, parentNode->depth));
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
        if (QTreeWidgetItem *row = findItemByPath(treeWidget->invisibleRootItem(), path)) {
            if (treeWidget->isInTree(row))
                row->setExpanded(true);
            else
                NodeTreeItem::of(row)->setExpandWanted(true);
        }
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
        // Rows the filter took out of the tree keep their expansion for when they are back.
        for (int i = 0; i < treeWidget->childRowCount(row); ++i) {
            QTreeWidgetItem *child = treeWidget->childRow(row, i);
            const bool expanded = treeWidget->isInTree(child)
                ? child->isExpanded()
                : NodeTreeItem::of(child)->expandWanted();
            if (!expanded)
                continue;
            if (const DictNode *node = nodeFromItem(child))
                paths.append(node->path());
            open.append(child);
        }
    }
    return paths;
}

void MainWindow::onNextFile()
{
    if (currentFileIndex + 1 < folderFiles.size())
        stepToFile(currentFileIndex + 1);
}

void MainWindow::onPreviousFile()
{
    if (currentFileIndex > 0)
        stepToFile(currentFileIndex - 1);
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
