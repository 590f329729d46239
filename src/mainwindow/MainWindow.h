#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "DecodedImageCache.h"
#include "DictNode.h"
#include "DocumentReleaser.h"
#include "DocumentTextWidths.h"
#include "FindMatch.h"
#include "FolderListing.h"
#include "JsonImportOptions.h"
#include "NativePathAliases.h"
#include "ParseProgress.h"
#include "SaveProgress.h"
#include "SettingsWriter.h"
#include "TreeFilterPass.h"

#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QRegularExpression>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DetailFill;
class DisplayRangeControl;
class HalconAdapterClient;
class HelpBrowserWindow;
class ImagePreviewWidget;
class MessageBar;
class NavigableTreeWidget;
class QAction;
class QFileSystemWatcher;
class QTimer;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QProgressBar;
class QSplitter;
class QThread;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;

// The program's only top-level window. Its implementation is spread over one source per
// concern (MainWindow*.cpp); this header is the single declaration all of them share.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(const QString &adapterPath, QWidget *parent = nullptr);
    ~MainWindow() override;

    void openPath(const QString &path);
    // The remembered size, place and pane sizes of the last run; without them the window takes
    // preferredSize where the screen has room for it, and is centred.
    void restoreWindowLayout(const QSize &preferredSize);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void onOpenFolder();
    void onOpenFile();
    void onReloadFile();
    void onJsonImportOptions();
    void onNextFile();
    void onPreviousFile();
    void onHelpContents();
    void onThirdPartyLicenses();
    void onAbout();
    void onTreeCurrentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void onTreeSelectionChanged();
    void onTreeContextMenu(const QPoint &pos);
    void onImageContextMenu(const QPoint &pos);
    void onImageSaveAsNative();
    void onImageSaveAllAsHobj();
    void onImageSaveEachAs();
    void onImageExportAsQt();
    void onPreviousObjectInIconic();
    void onNextObjectInIconic();
    void onTreeFilterTextChanged(const QString &text);
    void onPathImagePreviewToggled(bool checked);
    void onShowAllValuesClicked();
    void onOpenRecentFile();
    void onClearRecentFiles();
    void onFindBarShow();
    void onFindNextRequested();
    void onFindPreviousRequested();
    void onFindBarClosed();
    void onFirstFile();
    void onLastFile();
    void onFullScreenToggled(bool checked);
    void onCopyCurrentValue();
    void onCopyCurrentKey();
    void onCopyCurrentPath();
    void onSaveShownObjects();
    void onWatchedFileChanged(const QString &path);
    void onReloadAfterChange();

private:
    // Construction (MainWindow.cpp), in the order the constructor runs them.
    void createTreePanel();
    void createFindInTreeAction();
    void createFindBar();
    void createPreview();
    void createZoomToolBar();
    void createDetailArea();
    void createSplitters();
    void createCentralWidget();
    void createActions();
    void createMenus();
    void createMainToolBar();
    void createStatusBar();
    void connectTreeSignals();

    // Desktop conventions (mainwindow/MainWindowDesktop.cpp): the Edit and View menus, the
    // keyboard commands of viewers, and the shortcuts of the context-menu commands.
    void createDesktopActions();
    void createDesktopMenus();
    void updateDesktopActionsEnabled();
    // Shows one of the program's documents in its own window, made on first use
    // (MainWindowHelp.cpp).
    void showOwnDocumentWindow(HelpBrowserWindow **window, const QString &document);
    // Reload of the open file when it changes on disk (mainwindow/MainWindowDesktop.cpp), and
    // reload keeping the current row, the open branches and the scroll position, after
    // listing the folder again when relist is set (MainWindowNavigation.cpp).
    void createFileWatcher();
    void watchOpenFile(const QString &path);
    void reloadKeepingView(bool relist);
    // openFile must not be an entry of folderFiles, which this replaces.
    void relistFolder(const LocalFile &openFile);
    QList<DictPath> expandedRowPaths() const;
    // Remembered window layout (mainwindow/MainWindowLayout.cpp).
    void saveWindowLayout() const;
    // The current row's value as "Copy Value" copies it (MainWindowFilter.cpp), and its key
    // path as the detail panel shows it (MainWindowDetail.cpp).
    QString currentRowValueText() const;
    QString currentRowPathText() const;

    // Frame helpers (MainWindow.cpp).
    void focusTreeFilter();
    void applyZoomBoxText();
    QString zoomText(double factor) const;
    void showZoomFactor(double factor);
    void updateZoomControlsEnabled();
    void clearDetailAndPreview();
    // The magnifiers in the colours of the current palette.
    void updateMagnifierIcons();

    // File opening and folder navigation (MainWindowNavigation.cpp).
    void scanFolder(const QString &folder, const QString &fileToSelect);
    void loadFileAt(int index);
    // Page Up and Page Down: the previous document is released before the next is built.
    void stepToFile(int index);

    // Loading in a worker thread (MainWindowLoading.cpp).
    struct LoadRequest
    {
        QList<LocalFile> files; // the folder list the file belongs to
        QString folder;
        int index = -1;
        bool step = false; // Page Up or Page Down within the current list
        bool forgetSelection = false; // a new folder: the remembered key path goes
    };
    void createLoadProgress();
    void onCancelLoad();
    void requestLoad(const LoadRequest &request);
    void runLoad(const LoadRequest &request);
    // onSpareReader: the document was read by spareClient, which then takes the place of client.
    void finishLoad(const LoadRequest &request, const std::shared_ptr<DictNode> &root,
        const std::optional<DocumentTextWidths> &textWidths, const QString &errorText,
        bool onSpareReader);
    bool restoreSelection(const DictPath &path);
    // Unhides the row and its ancestors and expands the ancestors, as the filter would have
    // shown the row had it matched; revealRows does so for many rows in one batch.
    void revealRow(QTreeWidgetItem *row);
    void revealRows(const std::vector<QTreeWidgetItem *> &rows);
    QTreeWidgetItem *findItemByPath(QTreeWidgetItem *parent, const DictPath &path);
    void updatePositionLabelAndActions();

    // Recent files (MainWindowRecentFiles.cpp).
    static QStringList readRecentFiles();
    void addToRecentFiles(const QString &path);
    void removeFromRecentFiles(const QString &path);
    void updateRecentFilesMenu();

    // Tree filter (MainWindowFilter.cpp). Applies text to the rows below parent, as to rows
    // made after the filter ran.
    void applyTreeFilterBelow(QTreeWidgetItem *parent, const QString &text);
    // A filter over a large document runs in slices between the window's events, with the
    // tree's painting and layout held until it is done. finishTreeFilter() completes a running
    // pass at once, for steps that read or change the flags it writes.
    void runTreeFilterSlice();
    void finishTreeFilter();
    void endTreeFilterPass();
    void setRowSubtreeExpanded(QTreeWidgetItem *row, bool expanded);
    void setAllExpanded(bool expanded);

    // Tree presentation (MainWindowTree.cpp).
    // textWidths, when given, were measured from root in the tree's font, off the window's
    // thread; else they are measured here.
    void populateTree(const std::shared_ptr<DictNode> &root,
        const std::optional<DocumentTextWidths> &textWidths = std::nullopt);
    QTreeWidgetItem *buildItem(const std::shared_ptr<DictNode> &node);
    // Rows are made on demand: a row's children get rows when it is first expanded or a row
    // below it is revealed. ensureChildRows() also applies the filter in force to them.
    void ensureChildRows(QTreeWidgetItem *item);
    void createChildRows(QTreeWidgetItem *item);
    // The row of node, made with the rows on the way to it if need be; null for the root.
    QTreeWidgetItem *itemForNode(const DictNode *node);
    // The rows from the top level down to node's row, made on the way if need be.
    std::vector<QTreeWidgetItem *> nodeWay(const DictNode *node);
    void resizeKeyAndTypeColumnsToContent();
    void setKeyAndTypeColumnWidths(const DocumentTextWidths &textWidths);
    // The one way from a row to its node; null for a null row or a row without a node.
    static const DictNode *nodeFromItem(const QTreeWidgetItem *item);

    // Find in tree (MainWindowFind.cpp).
    void rebuildFindMatches();
    void applyFindHighlighting();
    void jumpToFindMatch(int index);
    void updateFindStatusLabel();
    void applyRegexOptionRule(bool checked);
    void applyKeysOptionRule(bool checked);
    void applyValuesOptionRule(bool checked);

    // Detail panel (MainWindowDetail.cpp).
    void updateDetailPanel(const DictNode *node, bool showAllValues);

    // Preview of the selection (MainWindowPreview.cpp).
    void updateImagePreview(const DictNode *node);
    void updateCompositeImagePreview(const QList<QTreeWidgetItem *> &items);
    void updateMixedObjectPreview(const DictNode *node);
    // Shows the object step places away in the shown image bundle, if it has one there.
    void stepObjectInIconic(int step);
    // Shows one object of an image node from the cache of decoded images, or decoded in a
    // worker while the window waits with the decode shown in the status bar and, unless
    // keepShown, in the preview. Superseded: another preview was asked for meanwhile, and the
    // image is not shown.
    enum class ImageOutcome { Shown, Failed, Superseded };
    ImageOutcome showImageObject(
        const DictNode *node, void *handle, int index, bool keepShown, QSize &size);
    DecodedImage decodeInWorker(HalconAdapterClient &reader, void *handle, int index);
    std::optional<DecodedImageKey> imageCacheKey(const DictNode *node, int index) const;
    void createImageDecodeProgress();

    // Saving and exporting (MainWindowSaving.cpp). Building the preview's menu apart from
    // running it, and asking for file names through saveFileNamePrompt when it is set (else
    // through QFileDialog::getSaveFileName), lets tests see the menu and answer the prompts
    // without a modal loop. The menu is null when the preview shows no raster.
    QMenu *createImageContextMenu();
    // A name without a suffix gets the suffix of the filter chosen in the dialog.
    QString askSaveFileName(
        const QString &caption, const QString &startName, const QString &filter);
    // The start name of a save dialog: in the open file's folder, named after the file and the
    // node; the fallback when no file is open.
    QString saveStartName(
        const QString &nodeLabel, const QString &suffix, const QString &fallback) const;
    std::function<QString(const QString &caption, const QString &startName, const QString &filter,
        QString *selectedFilter)>
        saveFileNamePrompt;
    // Runs save in a worker thread, handing it the progress to report to, while the window,
    // its input locked, waits in an event loop of its own and shows in the load panel how far
    // the save has come, with Cancel where the adapter can stop. Reports a cancelled save in
    // the status bar itself and returns false for it, with cancelled set.
    bool runSave(const QString &path, const std::function<bool(SaveProgress &)> &save,
        bool *cancelled = nullptr);
    void showSaveProgress(const QString &name, const SaveProgress &progress);

    // State, destroyed in reverse order: the path-image client before the main client, and
    // the document before the client whose reader owns its handles.
    QString adapterPath;
    std::unique_ptr<HalconAdapterClient> client;
    // Opening a file parses on this second reader, so that the previous document stays usable
    // until the next one is there; the two change places when it is.
    std::unique_ptr<HalconAdapterClient> spareClient;
    std::unique_ptr<HalconAdapterClient> pathImageClient;
    std::shared_ptr<DictNode> documentRoot;
    // Frees replaced documents off the window's thread; a load waits for it before it builds.
    DocumentReleaser documentReleaser;
    // Writes the recent files off the window's thread.
    SettingsWriter settingsWriter;
    DictPath pendingSelectionPath;
    QString appliedTreeFilter; // the filter text the rows show, or are being given
    std::unique_ptr<TreeFilterPass> treeFilterPass; // the running filter pass, or null
    // How a filter pass is cut into slices: it looks at the clock every chunkSteps steps (a
    // step is a node or a row) and yields after sliceMs of work, but never before
    // synchronousSteps steps, so that a small document is filtered at once.
    struct TreeFilterSlicing
    {
        qint64 chunkSteps = 1024;
        qint64 synchronousSteps = 60000;
        qint64 sliceMs = 25;
    };
    TreeFilterSlicing treeFilterSlicing;
    // Counts the removals of rows, which end the pass that held them.
    std::shared_ptr<quint64> treeRowsGeneration;
    quint64 treeFilterPassGeneration = 0;
    bool treeFilterHoldsView = false;
    std::optional<LoadRequest> pendingLoad; // the request that follows the running load
    ParseProgress *activeLoad = nullptr; // the running load's progress, null when none runs
    QThread *loadThread = nullptr;
    SaveProgress *activeSave = nullptr; // the running save's progress, null when none runs
    QThread *saveThread = nullptr;
    std::unique_ptr<DecodedImageCache> decodedImages; // the last few images of the folder
    quint64 imageRequests = 0; // counts every change of what the preview is asked to show
    int imageDecodesRunning = 0;
    void *iconicNode = nullptr;
    int iconicIndex = 0;
    int iconicCount = 1;
    std::vector<const DictNode *> previewNodes;
    QSize referenceCanvasSize{-1, -1};
    QPointF referenceCanvasOrigin{0, 0};
    bool hasReferenceCanvas = false;
    QList<LocalFile> folderFiles;
    NativePathAliases nativePathAliases;
    int currentFileIndex = -1;
    JsonImportOptions jsonImportOptions;
    QStringList recentFiles;
    QString currentFolder;
    QRegularExpression findRegex;
    bool findPatternValid = false;
    QList<FindMatch> findMatches;
    int currentMatchIndex = -1;
    // Some row may carry a find highlight; spares the clearing walk over rows that carry none.
    bool findHighlightPainted = false;

    // Widgets, owned by Qt's parent-child ownership.
    QSplitter *mainSplitter = nullptr;
    QWidget *treePanel = nullptr;
    QLineEdit *treeFilterEdit = nullptr;
    QTimer *treeFilterTypingPause = nullptr;
    QTimer *treeFilterSlice = nullptr;
    QWidget *loadPanel = nullptr;
    QLabel *loadLabel = nullptr;
    QProgressBar *loadProgressBar = nullptr;
    QPushButton *loadCancelButton = nullptr;
    QWidget *decodePanel = nullptr;
    QLabel *decodeLabel = nullptr;
    NavigableTreeWidget *treeWidget = nullptr;
    MessageBar *loadErrorBar = nullptr;
    QSplitter *previewSplitter = nullptr;
    QWidget *previewPanel = nullptr;
    QToolBar *zoomToolBar = nullptr;
    QToolButton *zoomOutButton = nullptr;
    QToolButton *zoomInButton = nullptr;
    QToolButton *fitButton = nullptr;
    QToolButton *actualSizeButton = nullptr;
    QComboBox *zoomComboBox = nullptr;
    QCheckBox *pathImageCheckBox = nullptr;
    ImagePreviewWidget *imagePreview = nullptr;
    DisplayRangeControl *displayRangeControl = nullptr;
    QWidget *detailArea = nullptr;
    QWidget *showAllBar = nullptr;
    QPushButton *showAllValuesButton = nullptr;
    QPlainTextEdit *detailPanel = nullptr;
    DetailFill *detailFill = nullptr;
    QWidget *findBar = nullptr;
    QLineEdit *findEdit = nullptr;
    QToolButton *findPreviousButton = nullptr;
    QToolButton *findNextButton = nullptr;
    QLabel *findStatusLabel = nullptr;
    QCheckBox *findHighlightAllCheckBox = nullptr;
    QCheckBox *findMatchCaseCheckBox = nullptr;
    QCheckBox *findWholeWordsCheckBox = nullptr;
    QCheckBox *findRegexCheckBox = nullptr;
    QCheckBox *findInKeysCheckBox = nullptr;
    QCheckBox *findInValuesCheckBox = nullptr;
    QCheckBox *findInValuesUncappedCheckBox = nullptr;
    QToolButton *findCloseButton = nullptr;
    QShortcut *findEscapeShortcut = nullptr;
    QLabel *pixelInfoLabel = nullptr;
    QLabel *positionLabel = nullptr;
    QFileSystemWatcher *fileWatcher = nullptr;
    // Lets a write in progress finish before the file is read again.
    QTimer *changeSettleTimer = nullptr;
    HelpBrowserWindow *helpWindow = nullptr;
    HelpBrowserWindow *licensesWindow = nullptr;

    // Actions, menus and the main tool bar.
    QAction *openFolderAction = nullptr;
    QAction *openFileAction = nullptr;
    QAction *findAction = nullptr;
    QAction *findInTreeAction = nullptr;
    QAction *findNextAction = nullptr;
    QAction *findPreviousAction = nullptr;
    QAction *reloadFileAction = nullptr;
    QAction *jsonImportOptionsAction = nullptr;
    QAction *exitAction = nullptr;
    QAction *previousFileAction = nullptr;
    QAction *nextFileAction = nullptr;
    QAction *clearRecentFilesAction = nullptr;
    QAction *helpContentsAction = nullptr;
    QAction *thirdPartyLicensesAction = nullptr;
    QAction *aboutAction = nullptr;
    QAction *previousObjectAction = nullptr;
    QAction *nextObjectAction = nullptr;
    QAction *zoomInAction = nullptr;
    QAction *zoomOutAction = nullptr;
    QAction *fitToWindowAction = nullptr;
    QAction *actualSizeAction = nullptr;
    QAction *fullScreenAction = nullptr;
    QAction *firstFileAction = nullptr;
    QAction *lastFileAction = nullptr;
    QAction *copyValueAction = nullptr;
    QAction *copyKeyAction = nullptr;
    QAction *copyPathAction = nullptr;
    QAction *saveShownObjectsAction = nullptr;
    QAction *exportViewAction = nullptr;
    QMenu *fileMenu = nullptr;
    QMenu *editMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QMenu *recentFilesMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QToolBar *mainToolBar = nullptr;

    friend class TreeBenchmark;
    friend class TestMainWindowFilter;
    friend class TestMainWindowLazyRows;
    friend class TestMainWindowLoading;
    friend class TestMainWindowDetail;
    friend class DetailBenchmark;
    friend class NavigationBenchmark;
    friend class FindBenchmark;
    friend class LargeFilesBenchmark;
    friend class TestMainWindowSaving;
    friend class TestMainWindowPreview;
    friend class TestMainWindowSamples;
    friend class TestMainWindowDesktop;
    friend class TestMainWindowImageCache;
};

#endif // MAINWINDOW_H
