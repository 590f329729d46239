/*
 * Checks the main window from the outside: its state at start, its texts, shortcuts and menu
 * entries, and how keys, zoom controls and splitters behave. Apart from treePageKeys, which uses a
 * bare tree, the tests build a fresh window, look its parts up by object name with findChild, then
 * read Qt properties or send simulated input. Renaming an object in the window therefore breaks
 * tests here. A slot ending in _data fills a table, and the slot of the same name runs once for
 * each row. The zoom and pixel tests start from makeWindowWithImage, which feeds an image straight
 * to the preview.
 */
#include "ImagePreviewWidget.h"
#include "NavigableTreeWidget.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// Qt Test finds the tests through the private slots, so a new test must be declared there, and its
// table slot must have the same name plus _data. The class has no data members, so nothing passes
// from one test to the next through it; the settings store is what could carry over.
class TestMainWindowFrame : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once, before the first test, so the settings are isolated before a
    // window is built or recentFilesRead clears the store.
    void initTestCase();
    void startState_data();
    void startState();
    void startTexts();
    void frameTexts_data();
    void frameTexts();
    void widgetSetup();
    void menusAndToolBar_data();
    void menusAndToolBar();
    void windowShortcuts_data();
    void windowShortcuts();
    void reloadShortcut();
    void recentFilesRead_data();
    void recentFilesRead();
    void magnifierIcons_data();
    void magnifierIcons();
    void pixelReadout();
    void treePageKeys_data();
    void treePageKeys();
    void findFieldReturn_data();
    void findFieldReturn();
    void filterShortcut_data();
    void filterShortcut();
    void zoomBox_data();
    void zoomBox();
    void zoomBoxChoice();
    void zoomBoxShowingRoundedZoom();
    void zoomBoxEditUnfinishedAtDestruction();
    void zoomButtons_data();
    void zoomButtons();
    void splitterProportions();

private:
    // A window whose preview shows an image, with the zoom controls usable and zoom 1.
    std::unique_ptr<MainWindow> makeWindowWithImage();
};

void TestMainWindowFrame::initTestCase()
{
    windowtest::isolateSettings();
}

// Each row names an object, one of its boolean properties and the value expected right after the
// window is shown.
void TestMainWindowFrame::startState_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<bool>("expected");

    // addRow formats the row name like printf. The plain char pointer streamed in becomes the
    // QString of the first column, whereas the property column holds a QByteArray and so needs the
    // explicit conversion.
    for (const char *name : {"previousFileAction", "nextFileAction", "previousObjectAction",
             "nextObjectAction", "zoomOutButton", "zoomInButton", "fitButton", "actualSizeButton",
             "zoomComboBox", "findInValuesUncappedCheckBox"})
        QTest::addRow("%s disabled", name) << name << QByteArray("enabled") << false;
    for (const char *name : {"openFolderAction", "openFileAction", "findAction", "reloadFileAction",
             "pathImageCheckBox", "findWholeWordsCheckBox"})
        QTest::addRow("%s enabled", name) << name << QByteArray("enabled") << true;
    for (const char *name : {"findBar", "showAllBar"})
        QTest::addRow("%s hidden", name) << name << QByteArray("visible") << false;
    // The visible property is true only when the parents are visible too, so these rows depend on
    // startState showing the window first.
    for (const char *name : {"treeWidget", "treeFilterEdit", "imagePreview", "detailPanel"})
        QTest::addRow("%s shown", name) << name << QByteArray("visible") << true;
    QTest::newRow("fit unchecked") << "fitButton" << QByteArray("checked") << false;
    QTest::newRow("keys searched") << "findInKeysCheckBox" << QByteArray("checked") << true;
    QTest::newRow("values not searched")
        << "findInValuesCheckBox" << QByteArray("checked") << false;
    QTest::newRow("path images off") << "pathImageCheckBox" << QByteArray("checked") << false;
}

void TestMainWindowFrame::startState()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(bool, expected);

    const auto window = windowtest::makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QObject *object = window->findChild<QObject *>(name);
    QVERIFY2(object, qPrintable(name));
    const QVariant value = object->property(property.constData());
    // An unknown property gives an invalid variant, and that converts to false. Without this check
    // a misspelt property would pass in the rows that expect false.
    QVERIFY(value.isValid());
    QCOMPARE(value.toBool(), expected);
}

void TestMainWindowFrame::startTexts()
{
    const auto window = windowtest::makeWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("vexadict"));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("positionLabel"))->text(),
        QStringLiteral("No file loaded"));
    auto *pixelInfo = window->findChild<QLabel *>(QStringLiteral("pixelInfoLabel"));
    QVERIFY(pixelInfo->text().isEmpty());
    // The minimum width is measured in the window's own font from a readout with four-digit
    // coordinates and three-digit colour values, so the expected number follows the font of the
    // machine running the test.
    QCOMPARE(pixelInfo->minimumWidth(),
        window->fontMetrics().horizontalAdvance(
            QStringLiteral("(9999, 9999): R 255  G 255  B 255")));
    auto *zoomBox = window->findChild<QComboBox *>(QStringLiteral("zoomComboBox"));
    QCOMPARE(zoomBox->currentText(), QStringLiteral("100%"));
    QStringList presets;
    for (int i = 0; i < zoomBox->count(); ++i)
        presets << zoomBox->itemText(i);
    // The order matters as well as the texts: zoomBoxChoice relies on index 5 being 200% and index
    // 6 being 400%.
    QCOMPARE(presets, QStringList({"25%", "50%", "75%", "100%", "150%", "200%", "400%", "800%"}));
    QCOMPARE(windowtest::treeOf(*window)->topLevelItemCount(), 0);
}

// The expected column is a QVariant so that one table can hold both texts and key sequences. The
// two lambdas below wrap the value, and frameTexts picks the comparison by the type stored in it.
void TestMainWindowFrame::frameTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");

    // Adds a row for a text property, named after the object and the property, such as "findEdit
    // placeholderText". Row names stay distinct as long as a property of an object is listed once.
    const auto text = [](const char *name, const char *property, const QString &expected) {
        QTest::addRow("%s %s", name, property)
            << name << QByteArray(property) << QVariant(expected);
    };
    // Adds a row for a shortcut. fromValue keeps the QKeySequence type in the variant, which is
    // what frameTexts looks for.
    const auto keys = [](const char *name, const QKeySequence &expected) {
        QTest::addRow("%s shortcut", name)
            << name << QByteArray("shortcut") << QVariant::fromValue(expected);
    };
    text("treeFilterEdit", "placeholderText", "Filter tree (key or value)...");
    text("findEdit", "placeholderText", "Find...");
    text("findPreviousButton", "text", QStringLiteral("\u25B2"));
    text("findPreviousButton", "toolTip", "Previous match (Shift+Enter)");
    text("findNextButton", "text", QStringLiteral("\u25BC"));
    text("findNextButton", "toolTip", "Next match (Enter)");
    text("findCloseButton", "text", QStringLiteral("\u2715"));
    text("findCloseButton", "toolTip", "Close (Esc)");
    text("findHighlightAllCheckBox", "text", "Highlight All");
    text("findMatchCaseCheckBox", "text", "Match Case");
    text("findWholeWordsCheckBox", "text", "Whole Words");
    text("findRegexCheckBox", "text", "Use Regular Expression");
    text("findInKeysCheckBox", "text", "Search in keys");
    text("findInValuesCheckBox", "text", "Search in values");
    text("findInValuesUncappedCheckBox", "text", "Search in values (uncapped)");
    text("findInValuesUncappedCheckBox", "toolTip",
        "Also searches the complete value list of large tuples beyond the first 1000 elements "
        "shown elsewhere in the app - slower, since it fetches the full value text for every "
        "truncated tuple in the tree.");
    text("zoomToolBar", "windowTitle", "Zoom");
    text("zoomOutButton", "toolTip", "Zoom out");
    text("zoomInButton", "toolTip", "Zoom in");
    text("fitButton", "text", "Fit");
    text("fitButton", "toolTip",
        "Fit to window (stays active across window resizes until you zoom manually)");
    text("actualSizeButton", "text", "100%");
    text("actualSizeButton", "toolTip", "Actual size (100%)");
    text("pathImageCheckBox", "text", "Try loading tuple values as images");
    text("pathImageCheckBox", "toolTip",
        "When checked, selecting a single string value that looks like an image or object file "
        "path (including a bare name with no extension, e.g. HALCON's own automatic .hobj "
        "detection) shows it in the preview, like a native image node - resolved as an "
        "absolute path, relative to the currently open file, or via HALCON's own "
        "image_dir/HALCONIMAGES search.");
    text("showAllValuesButton", "text", "Show All Values");
    text("mainToolBar", "windowTitle", "Main");
    text("findAction", "toolTip", "Find in tree (Ctrl+F)");
    text("previousFileAction", "toolTip", "Previous file (PgUp)");
    text("nextFileAction", "toolTip", "Next file (PgDn)");
    text("findInTreeAction", "text", "Find in Tree");
    text("findNextAction", "text", "Find Next");
    text("findPreviousAction", "text", "Find Previous");
    text("reloadFileAction", "text", "&Reload File");
    text("previousObjectAction", "text", "Previous Object in Iconic");
    text("nextObjectAction", "text", "Next Object in Iconic");
    text("clearRecentFilesAction", "text", "&Clear Recent Files");
    text("recentFilesMenu", "title", "Open &Recent");
    text("fileMenu", "title", "&File");
    text("helpMenu", "title", "&Help");
    text("editMenu", "title", "&Edit");
    text("viewMenu", "title", "&View");
    keys("openFolderAction", QKeySequence(Qt::CTRL | Qt::Key_O));
    keys("openFileAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    // Standard keys such as Find are resolved for the platform at run time, so this row compares
    // with the platform's primary binding and not with a fixed combination.
    keys("findAction", QKeySequence(QKeySequence::Find));
    keys("previousFileAction", QKeySequence(Qt::Key_PageUp));
    keys("nextFileAction", QKeySequence(Qt::Key_PageDown));
    keys("helpContentsAction", QKeySequence(QKeySequence::HelpContents));
    // An empty sequence states that this action has no shortcut.
    keys("jsonImportOptionsAction", QKeySequence());
    keys("exitAction", QKeySequence(QStringLiteral("Ctrl+Q")));
}

void TestMainWindowFrame::frameTexts()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);

    const auto window = windowtest::makeWindow();
    QObject *object = window->findChild<QObject *>(name);
    QVERIFY2(object, qPrintable(name));
    const QVariant value = object->property(property.constData());
    // Needed for the row that expects an empty shortcut: an invalid variant would also yield an
    // empty QKeySequence and pass.
    QVERIFY(value.isValid());
    // Key sequences are compared as values; the remaining rows are compared as strings.
    if (expected.metaType() == QMetaType::fromType<QKeySequence>())
        QCOMPARE(value.value<QKeySequence>(), expected.value<QKeySequence>());
    else
        QCOMPARE(value.toString(), expected.toString());
}

// Checks widget settings that the tables of texts and start states do not cover. The window is
// never shown here, so only configured values are read, not sizes that come from a layout.
void TestMainWindowFrame::widgetSetup()
{
    const auto window = windowtest::makeWindow();
    QTreeWidget *tree = windowtest::treeOf(*window);
    const QTreeWidgetItem *header = tree->headerItem();
    QCOMPARE(tree->columnCount(), 3);
    QCOMPARE(QStringList({header->text(0), header->text(1), header->text(2)}),
        QStringList({"Key", "Type", "Value"}));
    QVERIFY(tree->uniformRowHeights());
    for (int column = 0; column < 3; ++column)
        QCOMPARE(tree->header()->sectionResizeMode(column), QHeaderView::Interactive);
    // The last section is stretched to fill the header although its own mode is still reported as
    // Interactive, so both checks hold together for the Value column.
    QVERIFY(tree->header()->stretchLastSection());
    QCOMPARE(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(tree->contextMenuPolicy(), Qt::CustomContextMenu);
    auto *filter = window->findChild<QLineEdit *>(QStringLiteral("treeFilterEdit"));
    QVERIFY(filter->isClearButtonEnabled());
    // The filter field sits above the tree in one pane.
    QCOMPARE(filter->parentWidget(), tree->parentWidget());

    auto *zoomBar = window->findChild<QToolBar *>(QStringLiteral("zoomToolBar"));
    QVERIFY(!zoomBar->isMovable());
    QVERIFY(!zoomBar->isFloatable());
    QCOMPARE(zoomBar->iconSize(), QSize(16, 16));
    QCOMPARE(zoomBar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // Inside the preview pane, not in the window's tool-bar area.
    QCOMPARE(window->toolBarArea(zoomBar), Qt::NoToolBarArea);
    QVERIFY(!window->findChild<QToolBar *>(QStringLiteral("mainToolBar"))->isMovable());
    auto *zoomBox = window->findChild<QComboBox *>(QStringLiteral("zoomComboBox"));
    QVERIFY(zoomBox->isEditable());
    // With NoInsert, a typed zoom such as 250% does not become a list entry, so the list keeps the
    // presets checked in startTexts.
    QCOMPARE(zoomBox->insertPolicy(), QComboBox::NoInsert);
    // At least the width of old; the room for four digits is checked on a shown window.
    QVERIFY(zoomBox->maximumWidth() >= 80);
    QVERIFY(window->findChild<QToolButton *>(QStringLiteral("fitButton"))->isCheckable());
    QCOMPARE(window->findChild<QWidget *>(QStringLiteral("imagePreview"))->minimumHeight(), 120);

    auto *detail = window->findChild<QPlainTextEdit *>(QStringLiteral("detailPanel"));
    QVERIFY(detail->isReadOnly());
    // Tab reaches the panel as it reaches the other panels.
    QCOMPARE(detail->focusPolicy(), Qt::StrongFocus);
    // family() returns the requested name, not the font that was matched, so this holds on
    // machines without Consolas. The style hint is what steers the fallback there.
    QCOMPARE(detail->font().family(), QStringLiteral("Consolas"));
    QCOMPARE(detail->font().styleHint(), QFont::Monospace);
    QVERIFY(window->acceptDrops());
}

// The entries are in display order and keep their ampersands, because the text of an action
// includes its mnemonic marker. A submenu counts as one entry, shown by its title, as "Open
// &Recent" in the File menu.
void TestMainWindowFrame::menusAndToolBar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries"); // "-" for a separator

    QTest::newRow("File menu") << "fileMenu"
                               << QStringList{"Open &Folder...", "Open Fi&le...", "Open &Recent",
                                      "&Reload File", "-", "&Save Shown Objects...",
                                      "&Export View...", "-", "&JSON Import Options...", "-",
                                      "E&xit"};
    QTest::newRow("Edit menu") << "editMenu" << QStringList{"Copy Value", "Copy Key", "Copy Path"};
    QTest::newRow("View menu") << "viewMenu"
                               << QStringList{"Zoom &In", "Zoom &Out", "&Fit to Window",
                                      "&Actual Size", "-", "F&ull Screen"};
    QTest::newRow("Help menu") << "helpMenu"
                               << QStringList{"&Help...", "&Third-Party Licenses...", "&About..."};
    QTest::newRow("main tool bar")
        << "mainToolBar"
        << QStringList{"Open &Folder...", "Open Fi&le...", "&Find...", "-", "◀ Previous", "Next ▶"};
}

void TestMainWindowFrame::menusAndToolBar()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);

    const auto window = windowtest::makeWindow();
    // QMenu and QToolBar are both widgets with an action list, so looking the object up as a
    // QWidget lets one test serve both kinds.
    QWidget *container = window->findChild<QWidget *>(name);
    QVERIFY(container);
    QStringList shown;
    for (const QAction *action : container->actions())
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(shown, entries);
}

// The places column counts the objects an action was added to. A count of 1 means the window
// alone, so adding such an action to a menu or tool bar as well has to be reflected here.
void TestMainWindowFrame::windowShortcuts_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<int>("places"); // the window, and the File menu for reload

    QTest::newRow("reload") << "reloadFileAction" << QKeySequence(Qt::Key_F5) << 2;
    QTest::newRow("find next") << "findNextAction" << QKeySequence(QKeySequence::FindNext) << 1;
    QTest::newRow("find previous")
        << "findPreviousAction" << QKeySequence(QKeySequence::FindPrevious) << 1;
    QTest::newRow("filter") << "findInTreeAction" << QKeySequence(QStringLiteral("Ctrl+Shift+F"))
                            << 1;
    QTest::newRow("previous object")
        << "previousObjectAction" << QKeySequence(Qt::CTRL | Qt::Key_PageUp) << 1;
    QTest::newRow("next object") << "nextObjectAction" << QKeySequence(Qt::CTRL | Qt::Key_PageDown)
                                 << 1;
}

void TestMainWindowFrame::windowShortcuts()
{
    QFETCH(QString, action);
    QFETCH(QKeySequence, shortcut);
    QFETCH(int, places);

    // On no tool bar: these work through the window's own action list.
    const auto window = windowtest::makeWindow();
    auto *found = window->findChild<QAction *>(action);
    QVERIFY(found);
    QCOMPARE(found->shortcut(), shortcut);
    QVERIFY(window->actions().contains(found));
    // The count comes after the check that the window itself holds the action, so a count of 1
    // leaves room for no other place, and the 2 for reload leaves exactly one more.
    QCOMPARE(found->associatedObjects().size(), places);
}

// Opens a document, rewrites it on disk under the same name and expects F5 to bring the new label
// into the tree.
void TestMainWindowFrame::reloadShortcut()
{
    FixtureControl fixture;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = windowtest::writeDocument(folder, QStringLiteral("doc.hdict"),
        QJsonObject{{"children", QJsonArray{QJsonObject{{"label", "before"}}}}});
    const auto window = windowtest::makeWindow();
    window->show();
    // Shortcuts are matched only in an active window, so being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    window->openPath(path);
    QTreeWidget *tree = windowtest::treeOf(*window);
    // Proves that the first version was loaded, so that the later "after" can only come from the
    // reload.
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("before"));
    windowtest::writeDocument(folder, QStringLiteral("doc.hdict"),
        QJsonObject{{"children", QJsonArray{QJsonObject{{"label", "after"}}}}});

    // The key is sent to the tree, not to the window, so the shortcut has to work while the tree
    // receives the input. The check below does not wait, so the reload must be complete when
    // keyClick returns.
    QTest::keyClick(tree, Qt::Key_F5);

    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("after"));
}

// Covers well-formed lists as well as a missing value and values of the wrong type, which have to
// leave the list of recent files empty. The path with an ampersand has to come back unchanged,
// although that character marks a mnemonic in menu texts.
void TestMainWindowFrame::recentFilesRead_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: no value stored
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("list") << QVariant(QStringList{"/data/b.hdict", "/data/a & c"})
                          << QStringList{"/data/b.hdict", "/data/a & c"};
    QTest::newRow("one entry") << QVariant(QStringList{"/data/only.hdict"})
                               << QStringList{"/data/only.hdict"};
    QTest::newRow("missing") << QVariant() << QStringList{};
    QTest::newRow("not texts") << QVariant(QVariantList{1, 2}) << QStringList{};
    QTest::newRow("a number") << QVariant(42) << QStringList{};
}

void TestMainWindowFrame::recentFilesRead()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, entries);

    {
        // The block ends the life of this QSettings object, which writes its pending changes,
        // before the window is built and reads them. Clearing first keeps values of an earlier row
        // out, which the "missing" row depends on.
        QSettings settings;
        settings.clear();
        if (stored.isValid())
            settings.setValue(QStringLiteral("recentFiles"), stored);
    }
    const auto window = windowtest::makeWindow();
    // Done before the checks because a failing check returns from the test at once and would leave
    // the stored list behind for later tests. The menu must already hold its entries at this
    // point.
    QSettings().clear();

    auto *menu = window->findChild<QMenu *>(QStringLiteral("recentFilesMenu"));
    QStringList shown;
    for (const QAction *action : menu->actions()) {
        // File entries carry their path in the action's data. Actions without such data are no
        // files and are skipped.
        if (!action->data().toString().isEmpty())
            shown << action->data().toString();
    }
    QCOMPARE(shown, entries);
    if (entries.isEmpty()) {
        // With no recent files the menu is not left blank: it holds a single disabled action.
        QCOMPARE(menu->actions().size(), 1);
        QVERIFY(!menu->actions().first()->isEnabled());
    }
}

// The two icons differ at one sampled pixel: the plus sign's vertical bar is opaque there (255),
// while the minus icon is fully transparent (0).
void TestMainWindowFrame::magnifierIcons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("barAlpha"); // alpha where only the plus sign's vertical bar passes

    QTest::newRow("zoom in") << "zoomInButton" << 255;
    QTest::newRow("zoom out") << "zoomOutButton" << 0;
}

void TestMainWindowFrame::magnifierIcons()
{
    QFETCH(QString, button);
    QFETCH(int, barAlpha);

    const auto window = windowtest::makeWindow();
    const QImage image = window->findChild<QToolButton *>(button)->icon().pixmap(16, 16).toImage();
    // The coordinates below apply to a 16 by 16 image only, so the size is checked before a pixel
    // is read.
    QCOMPARE(image.size(), QSize(16, 16));
    // The vertical bar runs through column 6 and the horizontal one through row 6, so column 6,
    // row 4 lies on the vertical bar but off the horizontal one.
    QCOMPARE(image.pixelColor(6, 4).alpha(), barAlpha);
    // The horizontal bar and the handle belong to both.
    QCOMPARE(image.pixelColor(4, 6), QColor(90, 90, 90));
    QVERIFY(image.pixelColor(12, 12).alpha() > 200);
    QCOMPARE(image.pixelColor(15, 0).alpha(), 0);
}

// Moves the mouse over the preview and checks that the label shows the text the preview last sent
// out.
void TestMainWindowFrame::pixelReadout()
{
    const auto window = makeWindowWithImage();
    QVERIFY(window);
    auto *preview = window->findChild<ImagePreviewWidget *>(QStringLiteral("imagePreview"));
    auto *label = window->findChild<QLabel *>(QStringLiteral("pixelInfoLabel"));
    QSignalSpy readoutSpy(preview, &ImagePreviewWidget::pixelInfoChanged);

    QTest::mouseMove(preview, preview->rect().center());

    // The move may arrive through the event loop, so this waits for the first signal instead of
    // checking at once.
    QTRY_VERIFY(!readoutSpy.isEmpty());
    QVERIFY(!label->text().isEmpty());
    // More than one move may have been reported; the label has to match the latest, whose first
    // argument is the text.
    QCOMPARE(label->text(), readoutSpy.last().first().toString());
}

// Plain Page Up and Page Down, also from the keypad, ask for another file and leave the current
// row alone. With Ctrl nothing happens in the tree; the window uses those combinations for
// stepping through objects. With Shift, alone or together with Ctrl, the keys move the current row
// as usual.
void TestMainWindowFrame::treePageKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("nextRequests");
    QTest::addColumn<int>("previousRequests");
    QTest::addColumn<bool>("currentRowMoves");

    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << Qt::KeyboardModifiers() << 1 << 0
                               << false;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << Qt::KeyboardModifiers() << 0 << 1 << false;
    QTest::newRow("keypad Page Down")
        << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1 << 0 << false;
    QTest::newRow("Ctrl+Page Down")
        << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::ControlModifier) << 0 << 0 << false;
    QTest::newRow("Ctrl+Page Up") << int(Qt::Key_PageUp)
                                  << Qt::KeyboardModifiers(Qt::ControlModifier) << 0 << 0 << false;
    QTest::newRow("Shift+Page Down")
        << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << 0 << true;
    QTest::newRow("Shift+Page Up")
        << int(Qt::Key_PageUp) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << 0 << true;
    QTest::newRow("Ctrl+Shift+Page Down")
        << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
        << 0 << 0 << true;
    // A plain navigation key as a counter-check: it moves the current row and asks for no file.
    QTest::newRow("Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << 0 << 0 << true;
}

// Uses the tree on its own, outside the main window, so no window shortcut can take a key before
// the tree sees it.
void TestMainWindowFrame::treePageKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, nextRequests);
    QFETCH(int, previousRequests);
    QFETCH(bool, currentRowMoves);

    NavigableTreeWidget tree;
    tree.setColumnCount(1);
    // With 200 rows and the start at row 100 there is room for a page in both directions, so a row
    // that stays put cannot be explained by reaching an end. The tree takes ownership of the
    // items.
    for (int i = 0; i < 200; ++i)
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::number(i)}));
    tree.resize(300, 300);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QTreeWidgetItem *start = tree.topLevelItem(100);
    tree.setCurrentItem(start);
    tree.scrollToItem(start);
    QSignalSpy nextSpy(&tree, &NavigableTreeWidget::nextFileRequested);
    QSignalSpy previousSpy(&tree, &NavigableTreeWidget::previousFileRequested);

    QTest::keyClick(&tree, Qt::Key(key), modifiers);

    QCOMPARE(nextSpy.count(), nextRequests);
    QCOMPARE(previousSpy.count(), previousRequests);
    // Compares item pointers, which tells whether the current row moved but not how far. For plain
    // Page Down the outcome is one next request, no previous request and still row 100.
    QCOMPARE(tree.currentItem() != start, currentRowMoves);
}

// Return and the keypad's Enter have different key codes, and a line edit reacts to both, so both
// are tried with and without Shift.
void TestMainWindowFrame::findFieldReturn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter)
                                  << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("Shift+Return") << int(Qt::Key_Return)
                                  << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Enter)
                                 << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::KeypadModifier);
}

void TestMainWindowFrame::findFieldReturn()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    const auto window = windowtest::makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *findEdit = window->findChild<QLineEdit *>(QStringLiteral("findEdit"));
    QSignalSpy returnSpy(findEdit, &QLineEdit::returnPressed);
    QSignalSpy finishedSpy(findEdit, &QLineEdit::editingFinished);

    // The letter sent afterwards shows that the field still takes input. Without it, the zero
    // counts below would also hold if no key reached the field.
    QTest::keyClick(findEdit, Qt::Key(key), modifiers);
    QTest::keyClick(findEdit, Qt::Key_A);

    // The line edit never sees the Return or Enter press; other keys still reach it.
    QCOMPARE(returnSpy.count(), 0);
    QCOMPARE(finishedSpy.count(), 0);
    // Key_A without Shift types a small letter.
    QCOMPARE(findEdit->text(), QStringLiteral("a"));
}

// The shortcut has to work from the tree and also from the find field, which is itself a line edit
// that receives key presses.
void TestMainWindowFrame::filterShortcut_data()
{
    QTest::addColumn<QString>("focusedWidget");
    QTest::addColumn<bool>("findBarOpen");

    QTest::newRow("from the tree") << "treeWidget" << false;
    QTest::newRow("from the open find bar") << "findEdit" << true;
}

void TestMainWindowFrame::filterShortcut()
{
    QFETCH(QString, focusedWidget);
    QFETCH(bool, findBarOpen);

    const auto window = windowtest::makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // A hidden widget cannot take the focus, so the find bar must be open before its field is
    // focused in the second row.
    window->findChild<QWidget *>(QStringLiteral("findBar"))->setVisible(findBarOpen);
    auto *filter = window->findChild<QLineEdit *>(QStringLiteral("treeFilterEdit"));
    filter->setText(QStringLiteral("needle"));
    // Starts with nothing selected, so the selection checked at the end has to come from the
    // shortcut.
    filter->deselect();
    auto *focused = window->findChild<QWidget *>(focusedWidget);
    focused->setFocus();
    QTRY_VERIFY(focused->hasFocus());

    QTest::keyClick(focused, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);

    QTRY_VERIFY(filter->hasFocus());
    // The shortcut selects the whole old filter text, so typing replaces it.
    QCOMPARE(filter->selectedText(), QStringLiteral("needle"));
}

// Returns null if the window is not exposed in time, because QVERIFY returns without a value and
// cannot be used in a function with a result. Callers must check the pointer with QVERIFY before
// using it.
std::unique_ptr<MainWindow> TestMainWindowFrame::makeWindowWithImage()
{
    auto window = windowtest::makeWindow();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    auto *preview = window->findChild<ImagePreviewWidget *>(QStringLiteral("imagePreview"));
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::gray);
    preview->setImage(image, false);
    // Sets a known starting zoom, so that rows expecting 1.0 mean that the zoom was left
    // unchanged.
    preview->setZoomFactor(1.0);
    // Selecting an image row enables them; here the preview is fed directly.
    for (const char *name :
        {"zoomOutButton", "zoomInButton", "fitButton", "actualSizeButton", "zoomComboBox"})
        window->findChild<QWidget *>(QLatin1String(name))->setEnabled(true);
    return window;
}

// Typed numbers are per cent, so 250 gives 2.5. Results are limited to 0.02 up to 64: 10000 would
// be 100.0 and becomes 64.0, and 1 would be 0.01 and becomes 0.02. The box shows whole per cent,
// so 0.125 reads 13% while the zoom itself keeps the fraction. Zero and negative numbers are
// treated like letters: they are rejected, not limited.
void TestMainWindowFrame::zoomBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("expectedZoom");
    QTest::addColumn<QString>("expectedText"); // text that is no zoom gives way to the zoom

    QTest::newRow("number") << "250" << 2.5 << "250%";
    QTest::newRow("per cent") << "250%" << 2.5 << "250%";
    QTest::newRow("blanks around") << " 250 % " << 2.5 << "250%";
    QTest::newRow("fraction") << "12.5" << 0.125 << "13%";
    QTest::newRow("exponent") << "3e2" << 3.0 << "300%";
    QTest::newRow("clamped high") << "10000" << 64.0 << "6400%";
    QTest::newRow("clamped low") << "1" << 0.02 << "2%";
    QTest::newRow("letters") << "abc" << 1.0 << "100%";
    QTest::newRow("zero") << "0" << 1.0 << "100%";
    QTest::newRow("negative") << "-50" << 1.0 << "100%";
    QTest::newRow("empty") << "" << 1.0 << "100%";
}

void TestMainWindowFrame::zoomBox()
{
    QFETCH(QString, typed);
    QFETCH(double, expectedZoom);
    QFETCH(QString, expectedText);

    const auto window = makeWindowWithImage();
    QVERIFY(window);
    auto *preview = window->findChild<ImagePreviewWidget *>(QStringLiteral("imagePreview"));
    auto *zoomBox = window->findChild<QComboBox *>(QStringLiteral("zoomComboBox"));
    QCOMPARE(preview->zoomFactor(), 1.0);

    // setText alone does not finish an edit; the Return key below does, and that is when the text
    // is applied.
    zoomBox->lineEdit()->setText(typed);
    QTest::keyClick(zoomBox->lineEdit(), Qt::Key_Return);

    QCOMPARE(preview->zoomFactor(), expectedZoom);
    QCOMPARE(zoomBox->currentText(), expectedText);
}

void TestMainWindowFrame::zoomBoxChoice()
{
    const auto window = makeWindowWithImage();
    QVERIFY(window);
    auto *preview = window->findChild<ImagePreviewWidget *>(QStringLiteral("imagePreview"));
    auto *zoomBox = window->findChild<QComboBox *>(QStringLiteral("zoomComboBox"));
    // Index 5 is the 200% preset. Setting it from code does not emit activated, so the spy created
    // next counts only the key press. One step down leads to index 6, which is 400% and a zoom of
    // 4.0.
    zoomBox->setCurrentIndex(5);
    QSignalSpy activatedSpy(zoomBox, &QComboBox::activated);

    // Stepping through the presets with the arrow keys is a choice like one from the list.
    QTest::keyClick(zoomBox, Qt::Key_Down);

    QCOMPARE(activatedSpy.count(), 1);
    QCOMPARE(zoomBox->currentText(), QStringLiteral("400%"));
    QCOMPARE(preview->zoomFactor(), 4.0);
}

// The box shows the zoom rounded. Leaving it unchanged is no request, so fit mode stays; Return
// on a preset's text is a choice of that preset and gives exactly its zoom.
void TestMainWindowFrame::zoomBoxShowingRoundedZoom()
{
    const auto window = makeWindowWithImage();
    QVERIFY(window);
    auto *preview = window->findChild<ImagePreviewWidget *>(QStringLiteral("imagePreview"));
    auto *zoomBox = window->findChild<QComboBox *>(QStringLiteral("zoomComboBox"));
    preview->zoomToFit();
    // The fitted zoom depends on the size of the preview pane, so it is remembered here instead of
    // being written as a number.
    const double fitted = preview->zoomFactor();

    // Emitting the signal directly stands for leaving the field with its text unchanged, without
    // having to move the focus.
    emit zoomBox->lineEdit()->editingFinished();

    QVERIFY(preview->isFitModeActive());
    QCOMPARE(preview->zoomFactor(), fitted);

    // 99.6 per cent is shown rounded as 100%, so the text equals a preset while the zoom does not.
    // Return then has to set exactly 1.0 and must not treat the text as unchanged.
    preview->setZoomFactor(0.996);
    QCOMPARE(zoomBox->currentText(), QStringLiteral("100%"));
    QTest::keyClick(zoomBox->lineEdit(), Qt::Key_Return);
    QCOMPARE(preview->zoomFactor(), 1.0);
}

// Tearing the window down takes the focus from a zoom box still being edited, which finishes
// the edit. By then the window's own members are gone, so nothing may be applied any more.
void TestMainWindowFrame::zoomBoxEditUnfinishedAtDestruction()
{
    auto window = makeWindowWithImage();
    QVERIFY(window);
    window->activateWindow();
    // Only an active window gives a widget real focus, and without focus its loss during
    // destruction would finish no edit.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto *preview = window->findChild<ImagePreviewWidget *>(QStringLiteral("imagePreview"));
    QLineEdit *edit = window->findChild<QComboBox *>(QStringLiteral("zoomComboBox"))->lineEdit();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // A valid zoom other than the current 1.0, so applying it would change the zoom and be noticed
    // by the spy.
    edit->setText(QStringLiteral("250"));
    // Both spies are read after their senders are gone, which works because a spy keeps its own
    // record. The preview and edit pointers themselves must not be used after the reset.
    QSignalSpy editingFinishedSpy(edit, &QLineEdit::editingFinished);
    QSignalSpy zoomSpy(preview, &ImagePreviewWidget::zoomFactorChanged);

    window.reset();

    // Shows that the edit really was finished during destruction; otherwise the absence of a zoom
    // change would prove nothing.
    QCOMPARE(editingFinishedSpy.count(), 1);
    QCOMPARE(zoomSpy.count(), 0);
}

// One step multiplies or divides the zoom by 1.25: from 2.0 it goes up to 2.5 or down to 1.6. At
// the upper limit of 64 a further step in changes nothing.
void TestMainWindowFrame::zoomButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<double>("startZoom");
    QTest::addColumn<double>("expectedZoom");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("zoom in") << "zoomInButton" << 2.0 << 2.5 << "250%";
    QTest::newRow("zoom out") << "zoomOutButton" << 2.0 << 1.6 << "160%";
    QTest::newRow("zoom in at the top") << "zoomInButton" << 64.0 << 64.0 << "6400%";
    QTest::newRow("actual size") << "actualSizeButton" << 3.0 << 1.0 << "100%";
}

void TestMainWindowFrame::zoomButtons()
{
    QFETCH(QString, button);
    QFETCH(double, startZoom);
    QFETCH(double, expectedZoom);
    QFETCH(QString, expectedText);

    const auto window = makeWindowWithImage();
    QVERIFY(window);
    auto *preview = window->findChild<ImagePreviewWidget *>(QStringLiteral("imagePreview"));
    auto *zoomBox = window->findChild<QComboBox *>(QStringLiteral("zoomComboBox"));
    auto *fit = window->findChild<QToolButton *>(QStringLiteral("fitButton"));
    preview->setZoomFactor(startZoom);

    QTest::mouseClick(window->findChild<QToolButton *>(button), Qt::LeftButton);

    QCOMPARE(preview->zoomFactor(), expectedZoom);
    QCOMPARE(zoomBox->currentText(), expectedText);
    // None of these buttons may leave fit mode switched on.
    QVERIFY(!fit->isChecked());

    // Fitting checks the button and stays checked when clicked again; a manual zoom ends it.
    QTest::mouseClick(fit, Qt::LeftButton);
    QVERIFY(fit->isChecked());
    QVERIFY(preview->isFitModeActive());
    // A second click on a checkable button would normally uncheck it, so the window has to keep it
    // checked while fit mode is on.
    QTest::mouseClick(fit, Qt::LeftButton);
    QVERIFY(fit->isChecked());
    // The button of the row is used again, so zooming in, zooming out and actual size are each
    // shown to end fit mode.
    QTest::mouseClick(window->findChild<QToolButton *>(button), Qt::LeftButton);
    QVERIFY(!fit->isChecked());
}

// The panes share the window 2 : 3 across and 3 : 2 down from the first layout on, and keep
// sharing extra space that way when the window grows.
void TestMainWindowFrame::splitterProportions()
{
    const auto window = windowtest::makeWindow();
    window->resize(1280, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const auto *mainSplitter = window->findChild<QSplitter *>(QStringLiteral("mainSplitter"));
    const auto *previewSplitter = window->findChild<QSplitter *>(QStringLiteral("previewSplitter"));
    QVERIFY(mainSplitter && previewSplitter);

    // Gives the first pane's part of both panes together. The handle between them is not in
    // sizes(), so widths of 512 and 768 give exactly 0.4.
    auto share = [](const QSplitter *splitter) {
        const QList<int> sizes = splitter->sizes();
        return double(sizes.at(0)) / (sizes.at(0) + sizes.at(1));
    };
    // Two parts of five across are 0.4 and three of five down are 0.6. The tolerances leave room
    // for rounding to pixels and small layout differences, and the measured share is printed on
    // failure.
    QVERIFY2(
        qAbs(share(mainSplitter) - 0.4) < 0.02, qPrintable(QString::number(share(mainSplitter))));
    QVERIFY2(qAbs(share(previewSplitter) - 0.6) < 0.03,
        qPrintable(QString::number(share(previewSplitter))));

    const QList<int> before = mainSplitter->sizes();
    window->resize(1780, 800);
    // The new layout may need the event loop, so this waits until the two panes together have
    // gained the full 500 pixels; the handle keeps its width.
    QTRY_COMPARE(mainSplitter->sizes().at(0) + mainSplitter->sizes().at(1),
        before.at(0) + before.at(1) + 500);
    // Two fifths of the extra 500 pixels are 200, which go to the first pane, leaving 300 for the
    // second. Two pixels of rounding are allowed.
    QVERIFY(qAbs(mainSplitter->sizes().at(0) - before.at(0) - 200) <= 2);
}

// Creates the QApplication that widgets need and runs the tests. As the Q_OBJECT class is defined
// in a .cpp file, its moc output has to be included after it, as done below.
QTEST_MAIN(TestMainWindowFrame)
#include "tst_mainwindowframe.moc"
