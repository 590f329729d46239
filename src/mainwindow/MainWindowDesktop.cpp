#include "MainWindow.h"

#include "ImagePreviewWidget.h"
#include "NavigableTreeWidget.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace {

QAction *makeDesktopAction(
    QObject *parent, const QString &name, const QString &text, const QList<QKeySequence> &shortcuts)
{
    auto *action = new QAction(text, parent);
    action->setObjectName(name);
    action->setShortcuts(shortcuts);
    return action;
}

QKeySequence native(const QString &text)
{
    return QKeySequence(text, QKeySequence::NativeText);
}

} // namespace

void MainWindow::createDesktopActions()
{
    // The zoom commands do what the zoom tool bar's buttons do, through the buttons, so that a
    // disabled button also stops its key.
    zoomInAction = makeDesktopAction(this, QStringLiteral("zoomInAction"), tr("Zoom &In"),
        {QKeySequence::ZoomIn, native(tr("Ctrl+="))});
    connect(zoomInAction, &QAction::triggered, zoomInButton, &QToolButton::click);
    zoomOutAction = makeDesktopAction(
        this, QStringLiteral("zoomOutAction"), tr("Zoom &Out"), {QKeySequence::ZoomOut});
    connect(zoomOutAction, &QAction::triggered, zoomOutButton, &QToolButton::click);
    fitToWindowAction = makeDesktopAction(
        this, QStringLiteral("fitToWindowAction"), tr("&Fit to Window"), {native(tr("Ctrl+0"))});
    connect(fitToWindowAction, &QAction::triggered, fitButton, &QToolButton::click);
    actualSizeAction = makeDesktopAction(
        this, QStringLiteral("actualSizeAction"), tr("&Actual Size"), {native(tr("Ctrl+1"))});
    connect(actualSizeAction, &QAction::triggered, actualSizeButton, &QToolButton::click);
    // Plain + and - zoom while the preview has the focus; elsewhere they expand and collapse
    // tree rows or are typed.
    const QList<QPair<QKeySequence, QToolButton *>> previewKeys = {
        {QKeySequence(Qt::Key_Plus), zoomInButton},
        {QKeySequence(Qt::Key_Equal), zoomInButton},
        {QKeySequence(Qt::Key_Minus), zoomOutButton},
    };
    for (const auto &[keys, button] : previewKeys) {
        auto *shortcut = new QShortcut(keys, imagePreview);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
    }

    fullScreenAction = makeDesktopAction(
        this, QStringLiteral("fullScreenAction"), tr("F&ull Screen"), {QKeySequence(Qt::Key_F11)});
    fullScreenAction->setCheckable(true);
    connect(fullScreenAction, &QAction::toggled, this, &MainWindow::onFullScreenToggled);

    firstFileAction = makeDesktopAction(
        this, QStringLiteral("firstFileAction"), tr("First File"), {QKeySequence(Qt::Key_Home)});
    firstFileAction->setEnabled(false);
    connect(firstFileAction, &QAction::triggered, this, &MainWindow::onFirstFile);
    lastFileAction = makeDesktopAction(
        this, QStringLiteral("lastFileAction"), tr("Last File"), {QKeySequence(Qt::Key_End)});
    lastFileAction->setEnabled(false);
    connect(lastFileAction, &QAction::triggered, this, &MainWindow::onLastFile);
    addAction(firstFileAction);
    addAction(lastFileAction);

    exitAction->setShortcut(native(tr("Ctrl+Q")));

    // The tree's copy commands have their keys while the tree has the focus, so that Ctrl+C
    // in the detail panel or a text field still copies the selected text.
    copyValueAction = makeDesktopAction(
        this, QStringLiteral("copyValueAction"), tr("Copy Value"), {QKeySequence::Copy});
    connect(copyValueAction, &QAction::triggered, this, &MainWindow::onCopyCurrentValue);
    copyKeyAction = makeDesktopAction(
        this, QStringLiteral("copyKeyAction"), tr("Copy Key"), {native(tr("Ctrl+Shift+C"))});
    connect(copyKeyAction, &QAction::triggered, this, &MainWindow::onCopyCurrentKey);
    copyPathAction = makeDesktopAction(
        this, QStringLiteral("copyPathAction"), tr("Copy Path"), {native(tr("Ctrl+Alt+C"))});
    connect(copyPathAction, &QAction::triggered, this, &MainWindow::onCopyCurrentPath);
    for (QAction *action : {copyValueAction, copyKeyAction, copyPathAction}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        treeWidget->addAction(action);
    }

    saveShownObjectsAction = makeDesktopAction(this, QStringLiteral("saveShownObjectsAction"),
        tr("&Save Shown Objects..."), {QKeySequence::Save});
    connect(saveShownObjectsAction, &QAction::triggered, this, &MainWindow::onSaveShownObjects);
    exportViewAction = makeDesktopAction(
        this, QStringLiteral("exportViewAction"), tr("&Export View..."), {native(tr("Ctrl+E"))});
    connect(exportViewAction, &QAction::triggered, this, &MainWindow::onImageExportAsQt);
    updateDesktopActionsEnabled();

    // Tab reaches every panel: the filter, the tree, the preview and the detail panel.
    imagePreview->setFocusPolicy(Qt::StrongFocus);
    detailPanel->setFocusPolicy(Qt::StrongFocus);
    detailPanel->setTabChangesFocus(true);
    setTabOrder(treeFilterEdit, treeWidget);
    setTabOrder(treeWidget, imagePreview);
    setTabOrder(imagePreview, detailPanel);
}

void MainWindow::createDesktopMenus()
{
    const QList<QAction *> fileActions = fileMenu->actions();
    // Saving and exporting go before the JSON options, behind the first separator.
    QAction *firstSeparator = nullptr;
    for (QAction *action : fileActions) {
        if (action->isSeparator()) {
            firstSeparator = action;
            break;
        }
    }
    fileMenu->insertAction(firstSeparator, reloadFileAction);
    fileMenu->insertSeparator(firstSeparator);
    fileMenu->insertAction(firstSeparator, saveShownObjectsAction);
    fileMenu->insertAction(firstSeparator, exportViewAction);

    editMenu = new QMenu(tr("&Edit"), this);
    editMenu->setObjectName(QStringLiteral("editMenu"));
    editMenu->addAction(copyValueAction);
    editMenu->addAction(copyKeyAction);
    editMenu->addAction(copyPathAction);
    menuBar()->insertMenu(helpMenu->menuAction(), editMenu);

    viewMenu = new QMenu(tr("&View"), this);
    viewMenu->setObjectName(QStringLiteral("viewMenu"));
    viewMenu->addAction(zoomInAction);
    viewMenu->addAction(zoomOutAction);
    viewMenu->addAction(fitToWindowAction);
    viewMenu->addAction(actualSizeAction);
    viewMenu->addSeparator();
    viewMenu->addAction(fullScreenAction);
    menuBar()->insertMenu(helpMenu->menuAction(), viewMenu);
}

void MainWindow::updateDesktopActionsEnabled()
{
    // The frame calls this while it is still being built.
    if (!zoomInAction)
        return;
    const bool hasImage = imagePreview->hasRaster();
    for (QAction *action :
        {zoomInAction, zoomOutAction, fitToWindowAction, actualSizeAction, exportViewAction})
        action->setEnabled(hasImage);
    saveShownObjectsAction->setEnabled(hasImage);
}

void MainWindow::onFullScreenToggled(bool checked)
{
    if (checked == isFullScreen())
        return;
    // Leaving full screen gives back the state before it: maximised stays maximised.
    setWindowState(
        checked ? windowState() | Qt::WindowFullScreen : windowState() & ~Qt::WindowFullScreen);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The window manager may end full screen on its own.
    if (event->type() == QEvent::WindowStateChange && fullScreenAction)
        fullScreenAction->setChecked(isFullScreen());
    if (event->type() == QEvent::PaletteChange && zoomInButton)
        updateMagnifierIcons();
}

void MainWindow::createFileWatcher()
{
    fileWatcher = new QFileSystemWatcher(this);
    fileWatcher->setObjectName(QStringLiteral("fileWatcher"));
    connect(fileWatcher, &QFileSystemWatcher::fileChanged, this, &MainWindow::onWatchedFileChanged);
    changeSettleTimer = new QTimer(this);
    changeSettleTimer->setSingleShot(true);
    changeSettleTimer->setInterval(250);
    connect(changeSettleTimer, &QTimer::timeout, this, &MainWindow::onReloadAfterChange);
}

void MainWindow::watchOpenFile(const QString &path)
{
    const QStringList watched = fileWatcher->files();
    if (watched == QStringList{path})
        return;
    if (!watched.isEmpty())
        fileWatcher->removePaths(watched);
    // An editor that saves by replacing the file ends the watch; each load starts it again.
    if (QFileInfo::exists(path))
        fileWatcher->addPath(path);
}

void MainWindow::onWatchedFileChanged(const QString &path)
{
    if (currentFileIndex >= 0 && currentFileIndex < folderFiles.size()
        && folderFiles.at(currentFileIndex).path == path) {
        // Whatever was decoded of the file before is no picture of it any more.
        decodedImages->removeFile(folderFiles.at(currentFileIndex).nativePath);
        changeSettleTimer->start();
    }
}

void MainWindow::onReloadAfterChange()
{
    reloadKeepingView(false);
}
