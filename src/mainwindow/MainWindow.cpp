/*
 * Assembles the main window: a filterable tree on the left, an image preview above a text panel on
 * the right, and a find bar below both. The constructor runs one creation step after another, and
 * later steps place or connect widgets that earlier ones made, so their order matters. User input
 * mostly travels through signals, either to slots of the window or straight between the preview
 * and its companion controls. The state of the shown image lives in the iconic members and in the
 * preview itself, and the zoom and object controls are enabled from these two. Destruction first
 * ends the worker threads and then detaches the tree from the data it points to.
 */
#include "MainWindow.h"

#include "DetailFill.h"
#include "DisplayRangeControl.h"
#include "HalconAdapterClient.h"
#include "ImagePreviewWidget.h"
#include "MessageBar.h"
#include "NavigableTreeWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// How long typing in the filter field has to pause before the tree is filtered.
constexpr int kTreeFilterTypingPause = 150;

// Draws on a 16 by 16 transparent pixmap. The lens has its centre at (6.5, 6.5) and a radius of
// 4.2, so its rim crosses the diagonal near 9.47 and the handle starts just outside it at 9.7.
// Both strokes of the sign run from 4.3 to 8.7, which centres them in the lens.
QIcon drawMagnifier(bool plus, const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawEllipse(QRectF(2.3, 2.3, 8.4, 8.4));
    painter.drawLine(QPointF(9.7, 9.7), QPointF(13.5, 13.5));
    painter.drawLine(QPointF(4.3, 6.5), QPointF(8.7, 6.5));
    if (plus)
        painter.drawLine(QPointF(6.5, 4.3), QPointF(6.5, 8.7));
    // Painting has to end before the pixmap is handed to the icon, since the painter would
    // otherwise still be active on it.
    painter.end();
    return QIcon(pixmap);
}

// Dark grey on the light buttons of a light palette, light grey on the dark buttons of a dark
// one; each is drawn once.
QIcon magnifierIcon(bool plus, const QPalette &palette)
{
    static QIcon plusIcon;
    static QIcon minusIcon;
    static QIcon lightPlusIcon;
    static QIcon lightMinusIcon;
    // The text colour tells the kind of button: white text has lightness 255, so the buttons count
    // as dark and get the light grey icon, while black text has 0 and gets the dark grey one.
    const bool darkButtons = palette.color(QPalette::ButtonText).lightness() >= 128;
    // A reference, not a copy, so that the assignment below fills the chosen static icon and the
    // next call with the same choice finds it there.
    QIcon &icon
        = darkButtons ? (plus ? lightPlusIcon : lightMinusIcon) : (plus ? plusIcon : minusIcon);
    if (icon.isNull())
        icon = drawMagnifier(plus, darkButtons ? QColor(200, 200, 200) : QColor(90, 90, 90));
    return icon;
}

// The parent owns the button. The object name makes it reachable through findChild and style
// sheets, as with the other factories here.
QToolButton *makeToolButton(QWidget *parent, const QString &name, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    return button;
}

QAction *makeAction(QObject *parent, const QString &name, const QString &text)
{
    auto *action = new QAction(text, parent);
    action->setObjectName(name);
    return action;
}

QCheckBox *makeCheckBox(QWidget *parent, const QString &name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

} // namespace

// The client is built from the constructor's parameter, which has the same name as the member, so
// it does not depend on the order in which the two members are declared.
MainWindow::MainWindow(const QString &adapterPath, QWidget *parent)
    : QMainWindow(parent),
      adapterPath(adapterPath),
      client(std::make_unique<HalconAdapterClient>(adapterPath))
{
    setWindowTitle(tr("vexadict"));
    setAcceptDrops(true);

    // The order carries dependencies: the zoom tool bar needs the preview, the splitters need the
    // tree, preview and detail panels, the central widget needs the splitter and the find bar, and
    // the menus and the main tool bar need the actions. A step moved ahead of what it uses would
    // work with null pointers.
    createTreePanel();
    createFindInTreeAction();
    createFindBar();
    createPreview();
    createZoomToolBar();
    createDetailArea();
    createSplitters();
    createCentralWidget();
    createActions();
    createDesktopActions();
    createMenus();
    createDesktopMenus();
    createMainToolBar();
    createStatusBar();
    createImageDecodeProgress();
    connectTreeSignals();
    createFileWatcher();
    // Comes last because it touches the detail panel, the preview and the zoom controls, all of
    // which must exist. It puts the window into the same state as when nothing is selected.
    clearDetailAndPreview();
}

// The members, the client among them, are destroyed only after this body has run, so everything
// that still uses them has to be stopped here.
MainWindow::~MainWindow()
{
    // A load or save in progress still uses a client; it is given up and waited for.
    if (activeLoad)
        activeLoad->cancelled = true;
    // The flag is set before the wait so that the thread can learn of it while the window blocks
    // here. wait() returns once the thread has finished, and returns at once if it already has.
    if (loadThread)
        loadThread->wait();
    if (activeSave)
        activeSave->cancelRequested = true;
    // Same order as for the load: the request to stop first, then the wait. The two are handled
    // one after the other, so a running load is over before the save is told to stop.
    if (saveThread)
        saveThread->wait();
    // Rows point into documentRoot, which goes before the widgets do; drop them quietly first
    // so that no slot of this half-destroyed window runs for a removed row.
    treeWidget->blockSignals(true);
    // Has to happen while documentRoot is still alive, and after the signals are blocked;
    // otherwise removing the current row would report a change of the current item to this window.
    treeWidget->clearRows();
    // Tearing the widgets down takes the focus from a zoom box being edited, which finishes the
    // edit after this window's members are gone.
    disconnect(zoomComboBox->lineEdit(), nullptr, this, nullptr);
}

// Handles only key presses of the find field, where Return and the keypad's Enter step to the next
// match and Shift reverses the direction. All other events go on to the base class.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == findEdit && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
            // Tests the single Shift bit instead of comparing the whole modifier set, because the
            // keypad's Enter also carries the keypad modifier.
            if (keyEvent->modifiers() & Qt::ShiftModifier)
                onFindPreviousRequested();
            else
                onFindNextRequested();
            // Returning true consumes the key, so the line edit never sees it and emits no
            // returnPressed for it.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::createTreePanel()
{
    treeWidget = new NavigableTreeWidget(this);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->setColumnCount(3);
    treeWidget->setHeaderLabels({tr("Key"), tr("Type"), tr("Value")});
    // Lets the view measure one row and use its height for all, which keeps large trees quick. It
    // holds only as long as no row is made taller than the others.
    treeWidget->setUniformRowHeights(true);
    treeWidget->header()->setSectionResizeMode(QHeaderView::Interactive);
    treeWidget->header()->setStretchLastSection(true);
    treeWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(treeWidget, &QWidget::customContextMenuRequested, this, &MainWindow::onTreeContextMenu);

    treeFilterEdit = new QLineEdit(this);
    treeFilterEdit->setObjectName(QStringLiteral("treeFilterEdit"));
    treeFilterEdit->setPlaceholderText(tr("Filter tree (key or value)..."));
    treeFilterEdit->setClearButtonEnabled(true);
    // Typing is filtered once it pauses, Return filters at once, and a text set by the program
    // (Filter by this Key, a cleared field) is filtered at once as well. A typed change comes
    // as textEdited before textChanged, which then finds the pause running.
    treeFilterTypingPause = new QTimer(this);
    treeFilterTypingPause->setSingleShot(true);
    treeFilterTypingPause->setInterval(kTreeFilterTypingPause);
    // start() restarts a running timer, so the 150 ms count from the last keystroke. Five letters
    // typed 100 ms apart cause one filtering, 150 ms after the fifth.
    connect(
        treeFilterEdit, &QLineEdit::textEdited, treeFilterTypingPause, qOverload<>(&QTimer::start));
    // Typing a letter has already started the timer when this runs, so nothing is filtered yet. A
    // setText() from code emits textChanged alone, finds the timer idle and filters directly. If
    // such a text arrives while a pause is running, the timeout picks it up.
    connect(treeFilterEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!treeFilterTypingPause->isActive())
            onTreeFilterTextChanged(text);
    });
    // Reads the field at the timeout instead of keeping the text of the last edit, so whatever the
    // field holds by then is what gets filtered.
    connect(treeFilterTypingPause, &QTimer::timeout, this,
        [this] { onTreeFilterTextChanged(treeFilterEdit->text()); });
    // With no pause running the current text has been filtered already, so Return does nothing.
    // Otherwise the timer is stopped first; left running, it would filter the same text a second
    // time.
    connect(treeFilterEdit, &QLineEdit::returnPressed, this, [this] {
        if (!treeFilterTypingPause->isActive())
            return;
        treeFilterTypingPause->stop();
        onTreeFilterTextChanged(treeFilterEdit->text());
    });

    treePanel = new QWidget(this);
    treePanel->setObjectName(QStringLiteral("treePanel"));
    auto *layout = new QVBoxLayout(treePanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A failed load stays in view above the tree, in full, until the next load.
    loadErrorBar = new MessageBar(treePanel);
    loadErrorBar->setObjectName(QStringLiteral("loadErrorBar"));
    layout->addWidget(treeFilterEdit, 0);
    layout->addWidget(loadErrorBar, 0);
    // Only the tree has a stretch factor, so it takes all the spare height, and the space of the
    // error bar goes back to it when that bar is hidden.
    layout->addWidget(treeWidget, 1);
}

// Adding the action to the window is what makes its shortcut work, since the shortcut of an action
// that belongs to no widget never fires. The key text can be translated and is therefore parsed in
// native form.
void MainWindow::createFindInTreeAction()
{
    findInTreeAction = new QAction(tr("Find in Tree"), this);
    findInTreeAction->setObjectName(QStringLiteral("findInTreeAction"));
    findInTreeAction->setShortcut(QKeySequence(tr("Ctrl+Shift+F"), QKeySequence::NativeText));
    connect(findInTreeAction, &QAction::triggered, this, &MainWindow::focusTreeFilter);
    addAction(findInTreeAction);
}

void MainWindow::createFindBar()
{
    findBar = new QWidget(this);
    findBar->setObjectName(QStringLiteral("findBar"));

    findEdit = new QLineEdit(findBar);
    findEdit->setObjectName(QStringLiteral("findEdit"));
    findEdit->setPlaceholderText(tr("Find..."));
    // The window sees the field's key presses first, which is how Enter and Shift+Enter reach the
    // find slots.
    findEdit->installEventFilter(this);
    // Unlike the tree filter this has no typing pause: each change of the text rebuilds the
    // matches at once.
    connect(findEdit, &QLineEdit::textChanged, this, &MainWindow::rebuildFindMatches);

    findPreviousButton = makeToolButton(
        findBar, QStringLiteral("findPreviousButton"), tr("Previous match (Shift+Enter)"));
    findPreviousButton->setText(QStringLiteral("\u25B2"));
    connect(findPreviousButton, &QToolButton::clicked, this, &MainWindow::onFindPreviousRequested);
    findNextButton
        = makeToolButton(findBar, QStringLiteral("findNextButton"), tr("Next match (Enter)"));
    findNextButton->setText(QStringLiteral("\u25BC"));
    connect(findNextButton, &QToolButton::clicked, this, &MainWindow::onFindNextRequested);

    findStatusLabel = new QLabel(findBar);
    findStatusLabel->setObjectName(QStringLiteral("findStatusLabel"));

    findHighlightAllCheckBox
        = makeCheckBox(findBar, QStringLiteral("findHighlightAllCheckBox"), tr("Highlight All"));
    findMatchCaseCheckBox
        = makeCheckBox(findBar, QStringLiteral("findMatchCaseCheckBox"), tr("Match Case"));
    findWholeWordsCheckBox
        = makeCheckBox(findBar, QStringLiteral("findWholeWordsCheckBox"), tr("Whole Words"));
    findRegexCheckBox
        = makeCheckBox(findBar, QStringLiteral("findRegexCheckBox"), tr("Use Regular Expression"));
    findInKeysCheckBox
        = makeCheckBox(findBar, QStringLiteral("findInKeysCheckBox"), tr("Search in keys"));
    findInValuesCheckBox
        = makeCheckBox(findBar, QStringLiteral("findInValuesCheckBox"), tr("Search in values"));
    findInValuesUncappedCheckBox = makeCheckBox(
        findBar, QStringLiteral("findInValuesUncappedCheckBox"), tr("Search in values (uncapped)"));
    findInValuesUncappedCheckBox->setToolTip(
        tr("Also searches the complete value list of large tuples beyond the first 1000 elements "
           "shown elsewhere in the app - slower, since it fetches the full value text for every "
           "truncated tuple in the tree."));
    // Set before the connections so that building the bar starts no search.
    findInKeysCheckBox->setChecked(true);
    // Starts disabled because searching in values starts unchecked, and the uncapped search is an
    // extension of it.
    findInValuesUncappedCheckBox->setEnabled(false);
    // Highlighting does not alter which nodes match, so this box has its own slot and needs no new
    // search. The boxes below change the result: some rebuild the matches directly, while those
    // with a rule slot go through that slot.
    connect(
        findHighlightAllCheckBox, &QCheckBox::toggled, this, &MainWindow::applyFindHighlighting);
    connect(findMatchCaseCheckBox, &QCheckBox::toggled, this, &MainWindow::rebuildFindMatches);
    connect(findWholeWordsCheckBox, &QCheckBox::toggled, this, &MainWindow::rebuildFindMatches);
    connect(findRegexCheckBox, &QCheckBox::toggled, this, &MainWindow::applyRegexOptionRule);
    connect(findInKeysCheckBox, &QCheckBox::toggled, this, &MainWindow::applyKeysOptionRule);
    connect(findInValuesCheckBox, &QCheckBox::toggled, this, &MainWindow::applyValuesOptionRule);
    connect(
        findInValuesUncappedCheckBox, &QCheckBox::toggled, this, &MainWindow::rebuildFindMatches);

    findCloseButton = makeToolButton(findBar, QStringLiteral("findCloseButton"), tr("Close (Esc)"));
    findCloseButton->setText(QStringLiteral("\u2715"));
    connect(findCloseButton, &QToolButton::clicked, this, &MainWindow::onFindBarClosed);

    auto *layout = new QHBoxLayout(findBar);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(findEdit);
    layout->addWidget(findPreviousButton);
    layout->addWidget(findNextButton);
    layout->addWidget(findStatusLabel);
    layout->addSpacing(12);
    layout->addWidget(findHighlightAllCheckBox);
    layout->addWidget(findMatchCaseCheckBox);
    layout->addWidget(findWholeWordsCheckBox);
    layout->addWidget(findRegexCheckBox);
    layout->addSpacing(12);
    layout->addWidget(findInKeysCheckBox);
    layout->addWidget(findInValuesCheckBox);
    layout->addWidget(findInValuesUncappedCheckBox);
    layout->addStretch(1);
    layout->addWidget(findCloseButton);
    // An explicitly hidden child stays hidden when its window is shown, so the bar does not appear
    // at start. The layout above gives it no space until then.
    findBar->hide();

    // Scoped to the bar, so Escape closes it only while the focus is inside it.
    findEscapeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), findBar);
    findEscapeShortcut->setObjectName(QStringLiteral("findEscapeShortcut"));
    findEscapeShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findEscapeShortcut, &QShortcut::activated, this, &MainWindow::onFindBarClosed);
}

// Creates the preview together with the label for pixel values and the two actions that step
// through a bundle of objects. The label is only connected here; it gets its place when the status
// bar is built.
void MainWindow::createPreview()
{
    imagePreview = new ImagePreviewWidget(this);
    imagePreview->setObjectName(QStringLiteral("imagePreview"));
    imagePreview->setMinimumHeight(120);
    imagePreview->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        imagePreview, &QWidget::customContextMenuRequested, this, &MainWindow::onImageContextMenu);
    pixelInfoLabel = new QLabel(this);
    pixelInfoLabel->setObjectName(QStringLiteral("pixelInfoLabel"));
    connect(imagePreview, &ImagePreviewWidget::pixelInfoChanged, pixelInfoLabel, &QLabel::setText);
    // The preview's own requests and the two actions below end in the same slots, so both ways of
    // stepping behave alike.
    connect(imagePreview, &ImagePreviewWidget::previousObjectRequested, this,
        &MainWindow::onPreviousObjectInIconic);
    connect(imagePreview, &ImagePreviewWidget::nextObjectRequested, this,
        &MainWindow::onNextObjectInIconic);

    previousObjectAction = new QAction(tr("Previous Object in Iconic"), this);
    previousObjectAction->setObjectName(QStringLiteral("previousObjectAction"));
    previousObjectAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    // Both actions start disabled and are switched in updateZoomControlsEnabled(), which knows the
    // position within the bundle. They are added to the window so that their shortcuts work
    // wherever the focus is within it.
    previousObjectAction->setEnabled(false);
    connect(previousObjectAction, &QAction::triggered, this, &MainWindow::onPreviousObjectInIconic);
    addAction(previousObjectAction);

    nextObjectAction = new QAction(tr("Next Object in Iconic"), this);
    nextObjectAction->setObjectName(QStringLiteral("nextObjectAction"));
    nextObjectAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    nextObjectAction->setEnabled(false);
    connect(nextObjectAction, &QAction::triggered, this, &MainWindow::onNextObjectInIconic);
    addAction(nextObjectAction);
}

// Builds the panel that holds the zoom tools, the display range control and the preview, in that
// order from top to bottom. The preview must exist already, since nearly every connection here
// leads to it or comes from it.
void MainWindow::createZoomToolBar()
{
    previewPanel = new QWidget(this);
    previewPanel->setObjectName(QStringLiteral("previewPanel"));
    zoomToolBar = new QToolBar(tr("Zoom"), previewPanel);
    zoomToolBar->setObjectName(QStringLiteral("zoomToolBar"));
    zoomToolBar->setMovable(false);
    zoomToolBar->setFloatable(false);
    zoomToolBar->setIconSize(QSize(16, 16));
    // The fixed vertical policy keeps the tool bar at its natural height, as it sits in an
    // ordinary layout here and not in a tool bar area of the main window.
    zoomToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    zoomOutButton = makeToolButton(zoomToolBar, QStringLiteral("zoomOutButton"), tr("Zoom out"));
    zoomOutButton->setIcon(magnifierIcon(false, palette()));
    // The two buttons use the same ratio, so one step undoes the other: from 100% zooming out
    // gives 80%, and zooming in again gives 80 * 1.25 = 100%.
    connect(zoomOutButton, &QToolButton::clicked, this,
        [this] { imagePreview->setZoomFactor(imagePreview->zoomFactor() / 1.25); });
    zoomInButton = makeToolButton(zoomToolBar, QStringLiteral("zoomInButton"), tr("Zoom in"));
    zoomInButton->setIcon(magnifierIcon(true, palette()));
    connect(zoomInButton, &QToolButton::clicked, this,
        [this] { imagePreview->setZoomFactor(imagePreview->zoomFactor() * 1.25); });
    fitButton = makeToolButton(zoomToolBar, QStringLiteral("fitButton"),
        tr("Fit to window (stays active across window resizes until you zoom manually)"));
    fitButton->setText(tr("Fit"));
    fitButton->setCheckable(true);
    // Clicking a checkable button flips its state before clicked is emitted, so a click while fit
    // mode is already on would show it as off. Setting it again afterwards keeps the button in
    // step with the mode. setChecked() does not emit clicked, so neither this nor the connection
    // below can start a loop.
    connect(fitButton, &QToolButton::clicked, this, [this] {
        imagePreview->zoomToFit();
        fitButton->setChecked(true);
    });
    connect(imagePreview, &ImagePreviewWidget::fitModeChanged, fitButton, &QToolButton::setChecked);
    actualSizeButton
        = makeToolButton(zoomToolBar, QStringLiteral("actualSizeButton"), tr("Actual size (100%)"));
    actualSizeButton->setText(tr("100%"));
    connect(actualSizeButton, &QToolButton::clicked, this,
        [this] { imagePreview->setZoomFactor(1.0); });

    zoomComboBox = new QComboBox(zoomToolBar);
    zoomComboBox->setObjectName(QStringLiteral("zoomComboBox"));
    zoomComboBox->setEditable(true);
    // A typed percentage such as 137% is applied but not added to the list of choices.
    zoomComboBox->setInsertPolicy(QComboBox::NoInsert);
    // Room for the widest percentage, 6400%, beside the arrow.
    zoomComboBox->setMaximumWidth(
        std::max(80, zoomComboBox->fontMetrics().horizontalAdvance(QStringLiteral("6400%")) + 48));
    zoomComboBox->setMinimumWidth(zoomComboBox->maximumWidth());
    zoomComboBox->addItems({QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"),
        QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%"),
        QStringLiteral("400%"), QStringLiteral("800%")});
    zoomComboBox->setCurrentText(tr("100%"));
    // Leaving the box also finishes editing; the rounded current zoom it then still shows is no
    // request, and applying it would lose precision and end fit mode. A choice from the list
    // always applies, so that 100% gives actual size even when the zoom only rounds to it.
    connect(zoomComboBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (zoomComboBox->currentText() != zoomText(imagePreview->zoomFactor()))
            applyZoomBoxText();
    });
    // activated is emitted for a choice by the user even if the same entry was current before,
    // while a text set by the program does not trigger it.
    connect(zoomComboBox, &QComboBox::activated, this, &MainWindow::applyZoomBoxText);
    connect(
        imagePreview, &ImagePreviewWidget::zoomFactorChanged, this, &MainWindow::showZoomFactor);

    pathImageCheckBox = makeCheckBox(
        zoomToolBar, QStringLiteral("pathImageCheckBox"), tr("Try loading tuple values as images"));
    pathImageCheckBox->setToolTip(
        tr("When checked, selecting a single string value that looks like an image or object "
           "file path (including a bare name with no extension, e.g. HALCON's own automatic "
           ".hobj detection) shows it in the preview, like a native image node - resolved as an "
           "absolute path, relative to the currently open file, or via HALCON's own "
           "image_dir/HALCONIMAGES search."));
    connect(pathImageCheckBox, &QCheckBox::toggled, this, &MainWindow::onPathImagePreviewToggled);

    zoomToolBar->addWidget(zoomOutButton);
    zoomToolBar->addWidget(zoomInButton);
    zoomToolBar->addWidget(fitButton);
    zoomToolBar->addWidget(actualSizeButton);
    zoomToolBar->addWidget(zoomComboBox);
    zoomToolBar->addSeparator();
    zoomToolBar->addWidget(pathImageCheckBox);

    // Shown under the tool bar while an image of more than 8 bits is.
    displayRangeControl = new DisplayRangeControl(previewPanel);
    displayRangeControl->setObjectName(QStringLiteral("displayRangeControl"));
    // The range control and the preview talk to each other directly: a new range goes to the
    // preview, and when the preview lets go of its stored samples the control hides its own. The
    // window takes no part in this exchange.
    connect(displayRangeControl, &DisplayRangeControl::rangeChanged, imagePreview,
        &ImagePreviewWidget::setDisplayRange);
    connect(imagePreview, &ImagePreviewWidget::storedSamplesReleased, displayRangeControl,
        &DisplayRangeControl::hideSamples);

    auto *layout = new QVBoxLayout(previewPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(zoomToolBar, 0);
    layout->addWidget(displayRangeControl, 0);
    layout->addWidget(imagePreview, 1);
}

void MainWindow::createDetailArea()
{
    detailPanel = new QPlainTextEdit(this);
    detailPanel->setObjectName(QStringLiteral("detailPanel"));
    detailPanel->setReadOnly(true);
    // Only a click gives the panel the focus. Moving with Tab skips it, so keyboard navigation is
    // not caught in a read-only text.
    detailPanel->setFocusPolicy(Qt::ClickFocus);
    QFont font(QStringLiteral("Consolas"));
    // Where Consolas is not installed, the hint makes Qt look for another font of fixed width,
    // which keeps columns in the text aligned.
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    detailPanel->setFont(font);
    // Takes the panel as its argument, so it can be created only after the panel.
    detailFill = new DetailFill(detailPanel);

    showAllBar = new QWidget(this);
    showAllBar->setObjectName(QStringLiteral("showAllBar"));
    showAllValuesButton = new QPushButton(tr("Show All Values"), showAllBar);
    showAllValuesButton->setObjectName(QStringLiteral("showAllValuesButton"));
    connect(showAllValuesButton, &QPushButton::clicked, this, &MainWindow::onShowAllValuesClicked);
    auto *barLayout = new QHBoxLayout(showAllBar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    barLayout->addWidget(showAllValuesButton);
    barLayout->addStretch(1);
    // Hidden until there is something more to show; clearDetailAndPreview() hides it again.
    showAllBar->hide();

    detailArea = new QWidget(this);
    detailArea->setObjectName(QStringLiteral("detailArea"));
    auto *layout = new QVBoxLayout(detailArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(showAllBar, 0);
    layout->addWidget(detailPanel, 1);
}

// Nests two splitters: preview above details, and the tree beside that pair. Adding a widget to a
// splitter makes the splitter its parent, so the panels move out of the window's direct ownership
// here.
void MainWindow::createSplitters()
{
    previewSplitter = new QSplitter(Qt::Vertical, this);
    previewSplitter->setObjectName(QStringLiteral("previewSplitter"));
    previewSplitter->addWidget(previewPanel);
    previewSplitter->addWidget(detailArea);
    previewSplitter->setStretchFactor(0, 3);
    previewSplitter->setStretchFactor(1, 2);
    // Stretch factors share only the space beyond the panes' size hints; these weights make
    // the first layout share the height 3 : 2 as well.
    previewSplitter->setSizes({3000, 2000});

    // The first call, made once the preview, its two object actions and the zoom tools exist. With
    // no image loaded yet, all of them end up disabled.
    updateZoomControlsEnabled();

    mainSplitter = new QSplitter(Qt::Horizontal, this);
    mainSplitter->setObjectName(QStringLiteral("mainSplitter"));
    mainSplitter->addWidget(treePanel);
    mainSplitter->addWidget(previewSplitter);
    mainSplitter->setStretchFactor(0, 2);
    mainSplitter->setStretchFactor(1, 3);
    // The values are weights, not pixels, as the splitter scales them to the width it has: of 1000
    // pixels about 400 go to the tree and 600 to the preview side.
    mainSplitter->setSizes({2000, 3000});
}

// The find bar lies outside the splitter, so it spans the full width and takes height only while
// it is visible. The splitter, with the only stretch factor, gets everything else.
void MainWindow::createCentralWidget()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mainSplitter, 1);
    layout->addWidget(findBar, 0);
    setCentralWidget(central);
}

void MainWindow::createActions()
{
    // Translated key names are in the user's language, so they are parsed as native text.
    // Shortcuts given as standard keys or key codes need no such step.
    const auto native = [](const QString &text) {
        return QKeySequence(text, QKeySequence::NativeText);
    };

    openFolderAction = makeAction(this, QStringLiteral("openFolderAction"), tr("Open &Folder..."));
    openFolderAction->setShortcut(native(tr("Ctrl+O")));
    connect(openFolderAction, &QAction::triggered, this, &MainWindow::onOpenFolder);
    openFileAction = makeAction(this, QStringLiteral("openFileAction"), tr("Open Fi&le..."));
    openFileAction->setShortcut(native(tr("Ctrl+Shift+O")));
    connect(openFileAction, &QAction::triggered, this, &MainWindow::onOpenFile);

    findAction = makeAction(this, QStringLiteral("findAction"), tr("&Find..."));
    findAction->setShortcut(QKeySequence::Find);
    findAction->setToolTip(tr("Find in tree (Ctrl+F)"));
    connect(findAction, &QAction::triggered, this, &MainWindow::onFindBarShow);
    findNextAction = makeAction(this, QStringLiteral("findNextAction"), tr("Find Next"));
    findNextAction->setShortcut(QKeySequence::FindNext);
    connect(findNextAction, &QAction::triggered, this, &MainWindow::onFindNextRequested);
    findPreviousAction
        = makeAction(this, QStringLiteral("findPreviousAction"), tr("Find Previous"));
    findPreviousAction->setShortcut(QKeySequence::FindPrevious);
    connect(findPreviousAction, &QAction::triggered, this, &MainWindow::onFindPreviousRequested);

    reloadFileAction = makeAction(this, QStringLiteral("reloadFileAction"), tr("&Reload File"));
    reloadFileAction->setShortcut(QKeySequence(Qt::Key_F5));
    connect(reloadFileAction, &QAction::triggered, this, &MainWindow::onReloadFile);
    // Reachable by their shortcuts only, so they belong to the window itself.
    addAction(findNextAction);
    addAction(findPreviousAction);
    addAction(reloadFileAction);

    jsonImportOptionsAction = makeAction(
        this, QStringLiteral("jsonImportOptionsAction"), tr("&JSON Import Options..."));
    connect(jsonImportOptionsAction, &QAction::triggered, this, &MainWindow::onJsonImportOptions);
    exitAction = makeAction(this, QStringLiteral("exitAction"), tr("E&xit"));
    // Goes through close() instead of quitting the application, so leaving by the menu takes the
    // same path as closing the window.
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    previousFileAction = makeAction(this, QStringLiteral("previousFileAction"), tr("◀ Previous"));
    previousFileAction->setShortcut(QKeySequence(Qt::Key_PageUp));
    previousFileAction->setToolTip(tr("Previous file (PgUp)"));
    // Both file actions start disabled, because no file is loaded yet and so there is no neighbour
    // to step to.
    previousFileAction->setEnabled(false);
    connect(previousFileAction, &QAction::triggered, this, &MainWindow::onPreviousFile);
    nextFileAction = makeAction(this, QStringLiteral("nextFileAction"), tr("Next ▶"));
    nextFileAction->setShortcut(QKeySequence(Qt::Key_PageDown));
    nextFileAction->setToolTip(tr("Next file (PgDn)"));
    nextFileAction->setEnabled(false);
    connect(nextFileAction, &QAction::triggered, this, &MainWindow::onNextFile);

    clearRecentFilesAction
        = makeAction(this, QStringLiteral("clearRecentFilesAction"), tr("&Clear Recent Files"));
    connect(clearRecentFilesAction, &QAction::triggered, this, &MainWindow::onClearRecentFiles);

    helpContentsAction = makeAction(this, QStringLiteral("helpContentsAction"), tr("&Help..."));
    helpContentsAction->setShortcut(QKeySequence::HelpContents);
    connect(helpContentsAction, &QAction::triggered, this, &MainWindow::onHelpContents);
    thirdPartyLicensesAction = makeAction(
        this, QStringLiteral("thirdPartyLicensesAction"), tr("&Third-Party Licenses..."));
    connect(thirdPartyLicensesAction, &QAction::triggered, this, &MainWindow::onThirdPartyLicenses);
    aboutAction = makeAction(this, QStringLiteral("aboutAction"), tr("&About..."));
    connect(aboutAction, &QAction::triggered, this, &MainWindow::onAbout);
}

// Needs createActions() to have run, since it places the action objects made there. An action is
// one shared object, so disabling it greys it out in each menu and tool bar that shows it.
void MainWindow::createMenus()
{
    fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    fileMenu->addAction(openFolderAction);
    fileMenu->addAction(openFileAction);
    recentFilesMenu = fileMenu->addMenu(tr("Open &Recent"));
    recentFilesMenu->setObjectName(QStringLiteral("recentFilesMenu"));
    // The stored list is read before the submenu is updated from it, and the submenu has to exist
    // by then.
    recentFiles = readRecentFiles();
    updateRecentFilesMenu();
    fileMenu->addSeparator();
    fileMenu->addAction(jsonImportOptionsAction);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAction);

    helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    helpMenu->addAction(helpContentsAction);
    helpMenu->addAction(thirdPartyLicensesAction);
    helpMenu->addAction(aboutAction);
}

// Shares its actions with the menus and the window's shortcuts. The two actions for stepping
// between files are added to a widget here, which their Page Up and Page Down shortcuts need in
// order to work.
void MainWindow::createMainToolBar()
{
    mainToolBar = addToolBar(tr("Main"));
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->setMovable(false);
    mainToolBar->addAction(openFolderAction);
    mainToolBar->addAction(openFileAction);
    mainToolBar->addAction(findAction);
    mainToolBar->addSeparator();
    mainToolBar->addAction(previousFileAction);
    mainToolBar->addAction(nextFileAction);
}

void MainWindow::createStatusBar()
{
    // Wide enough for the longest readout, so that the position label never moves.
    pixelInfoLabel->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("(9999, 9999): R 255  G 255  B 255")));
    positionLabel = new QLabel(tr("No file loaded"), this);
    positionLabel->setObjectName(QStringLiteral("positionLabel"));
    // With automatic detection a text containing angle brackets could be rendered as markup; as
    // plain text it is shown literally.
    positionLabel->setTextFormat(Qt::PlainText);
    // Permanent widgets sit at the right end and are not covered by temporary messages. The pixel
    // readout is added first and so stands to the left of the position.
    statusBar()->addPermanentWidget(pixelInfoLabel, 0);
    statusBar()->addPermanentWidget(positionLabel, 0);
    createLoadProgress();
}

// Connected late in construction, when the widgets that the slots work on have been created.
void MainWindow::connectTreeSignals()
{
    connect(
        treeWidget, &QTreeWidget::currentItemChanged, this, &MainWindow::onTreeCurrentItemChanged);
    connect(
        treeWidget, &QTreeWidget::itemSelectionChanged, this, &MainWindow::onTreeSelectionChanged);
    connect(treeWidget, &NavigableTreeWidget::nextFileRequested, this, &MainWindow::onNextFile);
    connect(
        treeWidget, &NavigableTreeWidget::previousFileRequested, this, &MainWindow::onPreviousFile);
    // Expanding a row and an explicit wish of the tree widget lead to the same slot, so child rows
    // can be supplied when they are needed and not all up front. The slot can therefore be called
    // more than once for one row.
    connect(treeWidget, &QTreeWidget::itemExpanded, this, &MainWindow::ensureChildRows);
    connect(treeWidget, &NavigableTreeWidget::childRowsWanted, this, &MainWindow::ensureChildRows);
}

void MainWindow::focusTreeFilter()
{
    treeFilterEdit->setFocus();
    // With the old text selected, the first typed letter replaces it.
    treeFilterEdit->selectAll();
}

// Turns the text of the box into a factor: 150% loses its sign, parses as 150 and becomes 1.5.
// Letters, an empty text, zero and negative numbers are turned down, and the box goes back to the
// current zoom. Parsing follows the C locale, so 12.5 is accepted and 12,5 is not.
void MainWindow::applyZoomBoxText()
{
    QString text = zoomComboBox->currentText();
    text.remove(QLatin1Char('%'));
    bool ok = false;
    const double percent = text.toDouble(&ok);
    if (ok && percent > 0)
        imagePreview->setZoomFactor(percent / 100.0);
    else
        showZoomFactor(imagePreview->zoomFactor()); // text that is no zoom does not stay
}

// Rounds to whole percents, so 0.3333 gives 33%. Both the display and the check for an unchanged
// box use this text, and they must keep sharing it; a second format would make every leaving of
// the box look like an edit.
QString MainWindow::zoomText(double factor) const
{
    return tr("%1%").arg(qRound(factor * 100.0));
}

void MainWindow::showZoomFactor(double factor)
{
    // Keeps the box from emitting signals while its text is set from the preview, so that showing
    // a zoom is not taken for a request to change it. The block ends with the scope.
    const QSignalBlocker blocker(zoomComboBox);
    zoomComboBox->setCurrentText(zoomText(factor));
}

// Derives every state anew from the preview and the iconic members, so it has to be called after
// any of them changes. The check box for path images is left out on purpose of use: it must stay
// available while no image is shown.
void MainWindow::updateZoomControlsEnabled()
{
    const bool hasImage = imagePreview->hasRaster();
    zoomOutButton->setEnabled(hasImage);
    zoomInButton->setEnabled(hasImage);
    fitButton->setEnabled(hasImage);
    actualSizeButton->setEnabled(hasImage);
    zoomComboBox->setEnabled(hasImage);
    // The object actions step through the shown bundle, so they work only while one is shown.
    const bool bundle = hasImage && iconicNode;
    // The index counts from 0. In a bundle of three, index 0 allows only next, since 1 < 3, and
    // index 2 allows only previous, since 3 < 3 fails. A single object allows neither.
    previousObjectAction->setEnabled(bundle && iconicIndex > 0);
    nextObjectAction->setEnabled(bundle && iconicIndex + 1 < iconicCount);
    updateDesktopActionsEnabled();
}

// Resets both right-hand panes and everything remembered about the shown image. The members are
// reset before the controls are updated, because their enabled state is computed from them.
void MainWindow::clearDetailAndPreview()
{
    detailPanel->clear();
    showAllBar->hide();
    imagePreview->clear();
    // Advancing the counter means that a number taken from it for an earlier request no longer
    // equals the current one.
    ++imageRequests;
    iconicNode = nullptr;
    iconicIndex = 0;
    // Index 0 of 1 is the neutral state, in which stepping is impossible in either direction.
    iconicCount = 1;
    previewNodes.clear();
    updateZoomControlsEnabled();
}

// An icon is chosen for one palette and does not follow a later change, so it has to be set again
// after one. This is cheap, as each variant is drawn only the first time it is needed.
void MainWindow::updateMagnifierIcons()
{
    zoomOutButton->setIcon(magnifierIcon(false, palette()));
    zoomInButton->setIcon(magnifierIcon(true, palette()));
}
