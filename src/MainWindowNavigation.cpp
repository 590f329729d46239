#include "MainWindow.h"

#include "HalconAdapterClient.h"
#include "NavigableTreeWidget.h"
#include "WaitCursor.h"
#include "mainwindow/NodeTreeItem.h"

#include <QAction>
#include <QCollator>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int kNoticeTimeout = 5000;
constexpr int kErrorTimeout = 8000;

const QStringList &supportedNameFilters()
{
    static const QStringList filters = {
        QStringLiteral("*.hdict"),
        QStringLiteral("*.json"),
        QStringLiteral("*.hobj"),
        QStringLiteral("*.hdl"),
        QStringLiteral("*.onnx"),
        QStringLiteral("*.om3"),
        QStringLiteral("*.dxf"),
        QStringLiteral("*.off"),
        QStringLiteral("*.ply"),
        QStringLiteral("*.obj"),
        QStringLiteral("*.stl"),
        QStringLiteral("*.step"),
        QStringLiteral("*.stp"),
        QStringLiteral("*.pts"),
        QStringLiteral("*.ptx"),
        QStringLiteral("*.xyz"),
        QStringLiteral("*.pcd"),
        QStringLiteral("*.png"),
        QStringLiteral("*.tif"),
        QStringLiteral("*.tiff"),
        QStringLiteral("*.jpg"),
        QStringLiteral("*.jpeg"),
        QStringLiteral("*.bmp"),
        QStringLiteral("*.jp2"),
        QStringLiteral("*.ima"),
        QStringLiteral("*.seq"),
    };
    return filters;
}

// Natural order ("img2" before "img10") is the point of browsing a folder, so it must not
// depend on the user's locale: the C locale collates by code point and ignores numeric mode,
// so it is replaced by English collation there.
QCollator naturalOrderCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    return collator;
}

// Sort keys are made once per name, so that a folder of many thousands of files sorts in a
// fraction of the time that pairwise collation takes.
QStringList sortedSupportedFiles(const QDir &dir)
{
    const QStringList names = dir.entryList(supportedNameFilters(), QDir::Files, QDir::NoSort);
    const QCollator collator = naturalOrderCollator();
    std::vector<std::pair<QCollatorSortKey, int>> keys;
    keys.reserve(names.size());
    for (int i = 0; i < names.size(); ++i)
        keys.emplace_back(collator.sortKey(names.at(i)), i);
    std::sort(keys.begin(), keys.end(), [&names](const auto &a, const auto &b) {
        const int order = a.first.compare(b.first);
        // Names the collator finds equal (img1, img01) still get one stable order.
        return order != 0 ? order < 0 : names.at(a.second) < names.at(b.second);
    });
    QStringList paths;
    paths.reserve(names.size());
    for (const auto &key : keys)
        paths << dir.absoluteFilePath(names.at(key.second));
    return paths;
}

bool isSupportedFile(const QFileInfo &info)
{
    return info.isFile()
        && supportedNameFilters().contains(QStringLiteral("*.") + info.suffix().toLower());
}

// A row on the way down to the wanted path: its node's path is one segment longer than its
// parent's, so only that last segment has to be compared.
bool continuesPath(const DictNode *node, const QList<DictPathSegment> &path, int depth)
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
const DictNode *findNodeBelow(const DictNode &parent, const QList<DictPathSegment> &path, int depth)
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

// The position of a row among its parent's rows, which follow the parent node's children.
int rowPosition(QTreeWidgetItem *parent, QTreeWidgetItem *row)
{
    const int guess = NodeTreeItem::of(row)->node()->indexInParent;
    return parent->child(guess) == row ? guess : parent->indexOfChild(row);
}

void hideOtherChildren(
    QTreeView *view, QTreeWidgetItem *row, const QModelIndex &index, const QTreeWidgetItem *keep)
{
    const int childCount = row->childCount();
    for (int i = 0; i < childCount; ++i) {
        if (row->child(i) != keep)
            setChildRowHidden(view, row, index, i, true);
    }
}

} // namespace

std::shared_ptr<DictNode> MainWindow::parseBySuffix(HalconAdapterClient &client,
    const QString &path, const JsonImportOptions &jsonOptions, QString *errorText)
{
    static const QStringList objectModel3dSuffixes = {
        QStringLiteral("om3"),
        QStringLiteral("dxf"),
        QStringLiteral("off"),
        QStringLiteral("ply"),
        QStringLiteral("obj"),
        QStringLiteral("stl"),
        QStringLiteral("step"),
        QStringLiteral("stp"),
        QStringLiteral("pts"),
        QStringLiteral("ptx"),
        QStringLiteral("xyz"),
        QStringLiteral("pcd"),
    };
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("json")) {
        return jsonOptions.overrideDefaults
            ? client.parseFileWithOptions(path, jsonOptions, errorText)
            : client.parseFile(path, errorText);
    }
    if (suffix == QLatin1String("hdict"))
        return client.parseFile(path, errorText);
    if (suffix == QLatin1String("hdl") || suffix == QLatin1String("onnx"))
        return client.parseDlModelFile(path, errorText);
    if (objectModel3dSuffixes.contains(suffix))
        return client.parseObjectModel3dFile(path, errorText);
    return client.parseObjectFile(path, errorText);
}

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
        addToRecentFiles(path);
        return;
    }
    if (info.exists()) {
        statusBar()->showMessage(tr("Unsupported file type: %1").arg(path), kErrorTimeout);
        return;
    }
    removeFromRecentFiles(path);
    statusBar()->showMessage(tr("File not found: %1").arg(path), kErrorTimeout);
}

void MainWindow::scanFolder(const QString &folder, const QString &fileToSelect)
{
    const QDir dir(folder);
    QStringList files = sortedSupportedFiles(dir);
    // A folder that cannot be listed still lets the file the user named be shown.
    const QFileInfo wanted(fileToSelect);
    if (files.isEmpty() && !fileToSelect.isEmpty() && isSupportedFile(wanted))
        files << wanted.absoluteFilePath();
    if (!files.isEmpty()) {
        const int selected
            = fileToSelect.isEmpty() ? -1 : int(files.indexOf(wanted.absoluteFilePath()));
        // The folder becomes the current one when its file is loaded; a cancelled load leaves
        // the previous folder and document as they were.
        requestLoad(LoadRequest{files, dir.absolutePath(), std::max(selected, 0), false, true});
        return;
    }
    currentFolder = dir.absolutePath();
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

bool MainWindow::restoreSelection(const QList<DictPathSegment> &path)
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

// The filter writes no flags below a row it hides, so the first hidden row on the way down has
// the filter applied below it again. The filter hides a row only when nothing below it
// matches; further down its verdict is therefore "hidden" for every row off the way, and those
// are hidden directly, which keeps a deep way linear instead of filtering each level again.
void MainWindow::revealRow(QTreeWidgetItem *row)
{
    QList<QTreeWidgetItem *> way;
    for (QTreeWidgetItem *step = row; step; step = step->parent())
        way.prepend(step);
    QTreeWidgetItem *parent = treeWidget->invisibleRootItem();
    QModelIndex parentIndex;
    bool belowHiddenRow = false;
    for (int i = 0; i < way.size(); ++i) {
        QTreeWidgetItem *item = way.at(i);
        const bool last = i + 1 == way.size();
        const int position = rowPosition(parent, item);
        const QModelIndex index = treeWidget->model()->index(position, 0, parentIndex);
        if (belowHiddenRow) {
            setChildRowHidden(treeWidget, parent, parentIndex, position, false);
            hideOtherChildren(treeWidget, item, index, last ? nullptr : way.at(i + 1));
        } else if (NodeTreeItem::of(item)->isRowHidden()) {
            belowHiddenRow = true;
            setChildRowHidden(treeWidget, parent, parentIndex, position, false);
            reapplyTreeFilterBelow(item);
        }
        if (!last && !treeWidget->isExpanded(index))
            treeWidget->setExpanded(index, true);
        parent = item;
        parentIndex = index;
    }
}

QTreeWidgetItem *MainWindow::findItemByPath(
    QTreeWidgetItem *parent, const QList<DictPathSegment> &path)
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
        return;
    }
    const QString name = QFileInfo(folderFiles.at(currentFileIndex)).fileName();
    positionLabel->setText(
        tr("%1 / %2 — %3")
            .arg(QString::number(currentFileIndex + 1), QString::number(folderFiles.size()), name));
    setWindowTitle(tr("%1 — vexadict").arg(titleSafe(name)));
    previousFileAction->setEnabled(currentFileIndex > 0);
    nextFileAction->setEnabled(currentFileIndex < folderFiles.size() - 1);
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
    const QString filter
        = tr("All supported files (%1);;HALCON Dictionary (*.hdict);;JSON (*.json);;"
             "HALCON Object (*.hobj);;HALCON Deep Learning Model (*.hdl *.onnx);;"
             "3D Object Model (*.om3 *.dxf *.off *.ply *.obj *.stl *.step *.stp *.pts *.ptx "
             "*.xyz *.pcd);;Images (*.png *.tif *.tiff *.jpg *.jpeg *.bmp *.jp2 *.ima);;"
             "HALCON Image Sequence (*.seq)")
              .arg(supportedNameFilters().join(QLatin1Char(' ')));
    const QString file = QFileDialog::getOpenFileName(this, tr("Open File"), currentFolder, filter);
    if (file.isEmpty())
        return;
    scanFolder(QFileInfo(file).absolutePath(), file);
    addToRecentFiles(file);
}

void MainWindow::onReloadFile()
{
    if (currentFileIndex >= 0)
        loadFileAt(currentFileIndex);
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

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            openPath(url.toLocalFile());
            event->acceptProposedAction();
            return;
        }
    }
}
