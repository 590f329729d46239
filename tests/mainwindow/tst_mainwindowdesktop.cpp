/*
 * Drives a real MainWindow with key presses, drops, palette changes and edits on disk, then checks
 * the state its widgets end up in. init() gives each test, and each data row, cleared settings and
 * a new temporary directory; the test fills that directory with write() or writeImage(), shows a
 * window through openWindow() and loads something with openPath(). Tests of the start-up layout
 * build the window themselves, because restoreWindowLayout() has to run before show(). Functions
 * ending in _data supply rows that the test of the same name reads back with QFETCH. cleanup()
 * takes down the window, the directory and the application palette again.
 */
#include "HelpBrowserWindow.h"
#include "MainWindow.h"
#include "MessageBar.h"
#include "NavigableTreeWidget.h"
#include "WindowTestSupport.h"

#include "ImagePreviewWidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// Takes the URLs handed to the desktop, as a registered handler for local files would.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Kept in order of arrival with repeats, so two requests for the same document count as two.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this by its name given as a string, so it has to stay a slot taking
    // one QUrl; a rename would not be noticed by the compiler.
    void open(const QUrl &url) { urls.append(url); }
};

// The conventions of desktop viewers that the window follows: errors that stay in view,
// reload on change, remembered geometry, fit mode, keyboard use, export names, drops, help.
class TestMainWindowDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadErrorStaysUntilNextLoad_data();
    void loadErrorStaysUntilNextLoad();
    void loadErrorBarFollowsPalette_data();
    void loadErrorBarFollowsPalette();
    void menuBarOrder();
    void shortcuts_data();
    void shortcuts();
    void zoomKeys_data();
    void zoomKeys();
    void homeAndEndGoToFirstAndLastFile();
    void f11TogglesFullScreen();
    void ctrlQClosesTheWindow();
    void copyKeysInTheTree_data();
    void copyKeysInTheTree();
    void ctrlCInTheDetailPanelCopiesItsSelection();
    void tabReachesEveryPanel();
    void menuKeyOpensTheMenuOfTheCurrentColumn_data();
    void menuKeyOpensTheMenuOfTheCurrentColumn();
    void exportAddsTheChosenFilterSuffix_data();
    void exportAddsTheChosenFilterSuffix();
    void nativeSaveOffersWhatTheAdapterWrites();
    void shownImageFollowsResizesUntilZoomed();
    void firstStartFitsTheAvailableScreen();
    void geometryAndPanesAreRemembered();
    void documentsOpenInOwnWindowWithoutHandler_data();
    void documentsOpenInOwnWindowWithoutHandler();
    void dropsAreCopiesOrLinks_data();
    void dropsAreCopiesOrLinks();
    void changedFileIsReloadedKeepingView();
    void zoomBoxShowsFourDigits();
    void magnifiersFollowThePalette_data();
    void magnifiersFollowThePalette();
    void pixelReadoutEndsWithTheFile();
    void failedFileIsNoRecentFile();
    void findMarkIsNotHiddenBySelection();
    void f5ListsTheFolderAgainKeepingView_data();
    void f5ListsTheFolderAgainKeepingView();

private:
    // Returns the path inside the temporary directory, or an empty string if the file can't be
    // opened. Writing the same name again replaces the content, which the reload tests use to
    // change a file that is open in the window.
    QString write(const QString &relativePath, const QByteArray &content);
    // The image format follows from the suffix of the name. Returns an empty string if saving
    // fails.
    QString writeImage(const QString &name, const QSize &size);
    void openWindow();
    // Looks the action up by object name; the result is null if the window has no action of that
    // name.
    QAction *action(const char *name) const { return window->findChild<QAction *>(name); }
    NavigableTreeWidget *tree() const { return window->treeWidget; }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the window's files live in this directory.
    std::unique_ptr<QTemporaryDir> dir;
    // Owned by the test, so a window that is closed must still exist afterwards; it goes away with
    // reset().
    std::unique_ptr<MainWindow> window;
};

void TestMainWindowDesktop::initTestCase()
{
    // Makes QStandardPaths answer with test locations, which keeps the user's own files there out
    // of the tests.
    QStandardPaths::setTestModeEnabled(true);
    // These two names select the store that a default-constructed QSettings opens. They have to be
    // set before init() runs, since its clear() empties whatever store is selected.
    QCoreApplication::setOrganizationName(QStringLiteral("vexadict-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_mainwindowdesktop"));
}

void TestMainWindowDesktop::init()
{
    // Runs before every data row too, so nothing an earlier row stored in these settings can
    // influence the next one.
    QSettings().clear();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestMainWindowDesktop::cleanup()
{
    // The window goes first, while the directory with its open files still exists.
    window.reset();
    dir.reset();
    // Undoes the application-wide palette of loadErrorBarFollowsPalette(), which would otherwise
    // colour the tests that run after it.
    QApplication::setPalette(QPalette());
}

QString TestMainWindowDesktop::write(const QString &relativePath, const QByteArray &content)
{
    const QString path = dir->filePath(relativePath);
    // The file is closed and flushed when this object goes out of scope, so the caller can load
    // the returned path at once.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return path;
}

QString TestMainWindowDesktop::writeImage(const QString &name, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 30));
    const QString path = dir->filePath(name);
    return image.save(path) ? path : QString();
}

void TestMainWindowDesktop::openWindow()
{
    // The macro has to expand to a string literal, because QStringLiteral builds its string at
    // compile time.
    window = std::make_unique<MainWindow>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    // restoreWindowLayout() is not called here, so tests start from this known size;
    // shownImageFollowsResizesUntilZoomed() relies on it being smaller than 1200 by 900.
    window->resize(800, 600);
    window->show();
    // Focus, key presses and grabs need a window that is really on the screen, which show() alone
    // doesn't guarantee on return.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestMainWindowDesktop::loadErrorStaysUntilNextLoad_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("message");
    QTest::newRow("parse failure")
        << QStringLiteral("1.json") << QStringLiteral("Failed to parse 1.json: ");
    // The message keeps a %1 because data functions run before init() has made the directory of
    // the row. The test puts the path in once it is known.
    QTest::newRow("missing file") << QStringLiteral("missing.json")
                                  << QStringLiteral("File not found: %1/missing.json");
    QTest::newRow("unsupported file")
        << QStringLiteral("notes.txt") << QStringLiteral("Unsupported file type: %1/notes.txt");
}

// Each row opens a file that can't be shown, checks the bar, and then opens a good file to see the
// bar go.
void TestMainWindowDesktop::loadErrorStaysUntilNextLoad()
{
    QFETCH(QString, opened);
    QFETCH(QString, message);
    write(QStringLiteral("1.json"), "{\"broken\": ");
    write(QStringLiteral("2.json"), "{\"k\": 1}");
    write(QStringLiteral("notes.txt"), "text");
    // The parse failure row has no %1, so its text comes through unchanged.
    message = message.arg(dir->path());
    openWindow();
    window->openPath(dir->filePath(opened));

    MessageBar *bar = window->loadErrorBar;
    QVERIFY(bar->isVisible());
    // Only the beginning is compared, as the parse failure goes on with details that the row
    // doesn't spell out.
    QVERIFY2(bar->text().startsWith(message), qPrintable(bar->text()));
    // The status bar says the same, as it always has.
    QCOMPARE(window->statusBar()->currentMessage(), bar->text());
    // The message outlives the status bar's: it stays until the next load.
    window->statusBar()->clearMessage();
    QVERIFY(bar->isVisible());

    window->openPath(dir->filePath(QStringLiteral("2.json")));
    QVERIFY(!bar->isVisible());
    // 2.json has the single key "k", so one top-level row shows that the good file was really
    // loaded and not just the bar hidden.
    QCOMPARE(tree()->topLevelItemCount(), 1);
}

void TestMainWindowDesktop::loadErrorBarFollowsPalette_data()
{
    QTest::addColumn<QColor>("windowColour");
    QTest::newRow("light") << QColor(239, 239, 239);
    QTest::newRow("dark") << QColor(40, 40, 40);
}

// Grabs the visible bar and judges one pixel of its background against the window colour of the
// row.
void TestMainWindowDesktop::loadErrorBarFollowsPalette()
{
    QFETCH(QColor, windowColour);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, windowColour);
    // Set before the window is made, so the bar is built under this palette; cleanup() resets it.
    QApplication::setPalette(palette);
    openWindow();
    window->openPath(dir->filePath(QStringLiteral("missing.json")));
    MessageBar *bar = window->loadErrorBar;
    const QImage shot = bar->grab().toImage();
    // Taken at half the width and close to the lower edge, because the checks need plain
    // background; a pixel on a letter would measure the text colour instead.
    const QColor background = shot.pixelColor(shot.width() / 2, shot.height() - 3);
    // Red-tinted, and as light or dark as the window around it.
    QVERIFY2(background.red() > background.green() + 20, qPrintable(background.name()));
    // Lightness runs from 0 to 255. For the dark row (40) the background passes up to 99, for the
    // light row (239) from 180 upwards, so no single fixed colour can satisfy both rows.
    QVERIFY2(qAbs(background.lightness() - windowColour.lightness()) < 60,
        qPrintable(background.name()));
}

void TestMainWindowDesktop::menuBarOrder()
{
    openWindow();
    QStringList titles;
    for (const QAction *menu : window->menuBar()->actions())
        titles << menu->text();
    // The ampersands mark the mnemonic letters and are part of the action text, so they belong in
    // the comparison.
    QCOMPARE(titles, (QStringList{"&File", "&Edit", "&View", "&Help"}));
}

void TestMainWindowDesktop::shortcuts_data()
{
    // The object name of the action, not its visible text; the test finds the action with
    // findChild().
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("keys");
    QTest::newRow("zoom in") << "zoomInAction"
                             << "Ctrl++";
    // On layouts such as the US one, plus is the shifted equals key. The same action therefore
    // carries both sequences, so that Shift isn't needed.
    QTest::newRow("zoom in, unshifted") << "zoomInAction"
                                        << "Ctrl+=";
    QTest::newRow("zoom out") << "zoomOutAction"
                              << "Ctrl+-";
    QTest::newRow("fit") << "fitToWindowAction"
                         << "Ctrl+0";
    QTest::newRow("actual size") << "actualSizeAction"
                                 << "Ctrl+1";
    QTest::newRow("full screen") << "fullScreenAction"
                                 << "F11";
    QTest::newRow("quit") << "exitAction"
                          << "Ctrl+Q";
    QTest::newRow("first file") << "firstFileAction"
                                << "Home";
    QTest::newRow("last file") << "lastFileAction"
                               << "End";
    QTest::newRow("copy value") << "copyValueAction"
                                << "Ctrl+C";
    QTest::newRow("copy key") << "copyKeyAction"
                              << "Ctrl+Shift+C";
    QTest::newRow("copy path") << "copyPathAction"
                               << "Ctrl+Alt+C";
    QTest::newRow("save") << "saveShownObjectsAction"
                          << "Ctrl+S";
    QTest::newRow("export") << "exportViewAction"
                            << "Ctrl+E";
    QTest::newRow("reload") << "reloadFileAction"
                            << "F5";
}

void TestMainWindowDesktop::shortcuts()
{
    QFETCH(QString, action);
    QFETCH(QString, keys);
    openWindow();
    QAction *found = window->findChild<QAction *>(action);
    QVERIFY(found);
    // An action may have several shortcuts, so the list is searched rather than compared.
    // PortableText makes the strings of the rows mean the same in every locale.
    QVERIFY2(found->shortcuts().contains(QKeySequence(keys, QKeySequence::PortableText)),
        qPrintable(QKeySequence::listToString(found->shortcuts())));
}

void TestMainWindowDesktop::zoomKeys_data()
{
    QTest::addColumn<bool>("previewFocused");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<double>("factorAfter");
    QTest::addColumn<bool>("fitAfter");
    // Keys and modifiers are kept as plain int in the table and cast back for keyClick().
    const int ctrl = int(Qt::ControlModifier);
    const int none = int(Qt::NoModifier);
    // The test starts each row at factor 1.0. One step in multiplies by 1.25, and one step out
    // divides by it: 1.0 / 1.25 = 0.8.
    QTest::newRow("Ctrl++") << false << int(Qt::Key_Plus) << ctrl << 1.25 << false;
    QTest::newRow("Ctrl+=") << false << int(Qt::Key_Equal) << ctrl << 1.25 << false;
    QTest::newRow("Ctrl+-") << false << int(Qt::Key_Minus) << ctrl << 0.8 << false;
    QTest::newRow("Ctrl+1") << false << int(Qt::Key_1) << ctrl << 1.0 << false;
    // The fitted factor depends on the size of the preview, so -1.0 stands for "don't compare" and
    // only fit mode is checked.
    QTest::newRow("Ctrl+0 fits") << false << int(Qt::Key_0) << ctrl << -1.0 << true;
    QTest::newRow("+ in the preview") << true << int(Qt::Key_Plus) << none << 1.25 << false;
    QTest::newRow("- in the preview") << true << int(Qt::Key_Minus) << none << 0.8 << false;
    // In the tree + and - keep expanding and collapsing rows.
    QTest::newRow("+ in the tree") << false << int(Qt::Key_Plus) << none << 1.0 << false;
}

void TestMainWindowDesktop::zoomKeys()
{
    QFETCH(bool, previewFocused);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(double, factorAfter);
    QFETCH(bool, fitAfter);
    const QString image = writeImage(QStringLiteral("a.png"), QSize(40, 30));
    openWindow();
    window->openPath(image);
    ImagePreviewWidget *preview = window->imagePreview;
    QVERIFY(preview->hasRaster());
    // A freshly opened picture is in fit mode. Setting a factor leaves that mode and gives the
    // known starting point from which the expected factors are worked out.
    preview->setZoomFactor(1.0);
    QVERIFY(!preview->isFitModeActive());
    // Focus decides what a plain + or - does: in the preview it zooms, in the tree it belongs to
    // the rows. The Ctrl combinations are sent to the tree to show that they zoom without the
    // preview having focus.
    QWidget *target = previewFocused ? static_cast<QWidget *>(preview) : tree();
    target->setFocus();
    // Focus may arrive only after the window system has activated the window, hence the wait.
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(preview->isFitModeActive(), fitAfter);
    // QCOMPARE allows doubles a small relative difference, so a rounding error in the zoom step
    // does no harm.
    if (factorAfter > 0)
        QCOMPARE(preview->zoomFactor(), factorAfter);
}

void TestMainWindowDesktop::homeAndEndGoToFirstAndLastFile()
{
    // Three files with the middle one opened, so that both End and Home have somewhere to go.
    for (const char *name : {"1.json", "2.json", "3.json"})
        write(QString::fromLatin1(name), "{\"k\": 1}");
    openWindow();
    window->openPath(dir->filePath(QStringLiteral("2.json")));
    const auto position = [this] {
        // The label goes on with the file name after the counter. Five characters cover "2 / 3",
        // which holds as long as both numbers have one digit.
        return window->positionLabel->text().left(5);
    };
    QCOMPARE(position(), QStringLiteral("2 / 3"));
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_End);
    // Compared without waiting, so the key press has to have finished loading the file by the time
    // keyClick() returns.
    QCOMPARE(position(), QStringLiteral("3 / 3"));
    // At either end the action that leads there is disabled; in the middle of a jump back to the
    // first file, the other one has to be enabled again.
    QVERIFY(!action("lastFileAction")->isEnabled());
    QTest::keyClick(tree(), Qt::Key_Home);
    QCOMPARE(position(), QStringLiteral("1 / 3"));
    QVERIFY(!action("firstFileAction")->isEnabled());
    QVERIFY(action("lastFileAction")->isEnabled());
}

void TestMainWindowDesktop::f11TogglesFullScreen()
{
    openWindow();
    QTest::keyClick(window.get(), Qt::Key_F11);
    // The window system carries out the change of state in its own time, so the test polls for it.
    QTRY_VERIFY(window->isFullScreen());
    // The check mark has to follow the state of the window in both directions, not just the first
    // press.
    QVERIFY(action("fullScreenAction")->isChecked());
    QTest::keyClick(window.get(), Qt::Key_F11);
    QTRY_VERIFY(!window->isFullScreen());
    QVERIFY(!action("fullScreenAction")->isChecked());
}

void TestMainWindowDesktop::ctrlQClosesTheWindow()
{
    openWindow();
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    // The test owns the window through a unique_ptr, so closing may hide the object but must not
    // delete it.
    QTRY_VERIFY(!window->isVisible());
}

void TestMainWindowDesktop::copyKeysInTheTree_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("copied");
    // The adapter's complete value text, the one "Copy Value" of the menu copies.
    QTest::newRow("Ctrl+C copies the complete value")
        << int(Qt::ControlModifier) << QStringLiteral("[abc]");
    QTest::newRow("Ctrl+Shift+C copies the key")
        << int(Qt::ControlModifier | Qt::ShiftModifier) << QStringLiteral("name");
    // The copied path separates its keys with " / ", spaces included, while the lookup in the test
    // uses a bare slash.
    QTest::newRow("Ctrl+Alt+C copies the path")
        << int(Qt::ControlModifier | Qt::AltModifier) << QStringLiteral("outer / name");
}

// Selects the nested row "name" and presses C with the modifiers of the data row; the three
// combinations have to copy three different texts from that same row.
void TestMainWindowDesktop::copyKeysInTheTree()
{
    QFETCH(int, modifiers);
    QFETCH(QString, copied);
    write(QStringLiteral("a.json"), "{\"outer\": {\"name\": \"abc\"}}");
    openWindow();
    window->openPath(dir->filePath(QStringLiteral("a.json")));
    QTreeWidgetItem *row = windowtest::findRow(tree(), QStringLiteral("outer/name"));
    QVERIFY(row);
    QCOMPARE(row->text(0), QStringLiteral("name"));
    tree()->setCurrentItem(row);
    tree()->setFocus();
    // Without this, text left by an earlier row or another program could pass for the result.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(tree(), Qt::Key_C, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

// Ctrl+C is also the shortcut of copyValueAction. With focus in the detail panel the key has to
// reach the text edit, so its selection is copied and not the value of the tree's current row.
void TestMainWindowDesktop::ctrlCInTheDetailPanelCopiesItsSelection()
{
    write(QStringLiteral("a.json"), "{\"key\": 17}");
    openWindow();
    window->openPath(dir->filePath(QStringLiteral("a.json")));
    QPlainTextEdit *detail = window->detailPanel;
    QVERIFY(!detail->toPlainText().isEmpty());
    detail->setFocus();
    // With everything selected, the expected clipboard text is simply the whole text of the panel.
    detail->selectAll();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(detail, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), detail->toPlainText());
}

// Follows the Tab chain from the filter field. A panel that kept the Tab key for itself, as a text
// edit does by default, would end the walk there, and the panels behind it would be missing from
// the set.
void TestMainWindowDesktop::tabReachesEveryPanel()
{
    const QString image = writeImage(QStringLiteral("a.png"), QSize(40, 30));
    openWindow();
    window->openPath(image);
    window->treeFilterEdit->setFocus();
    QTRY_VERIFY(window->treeFilterEdit->hasFocus());
    QSet<QWidget *> reached;
    // Forty presses are meant to go round the whole chain at least once; the set ignores widgets
    // that are met again.
    for (int i = 0; i < 40; ++i) {
        // Each press goes to the widget that has focus at that moment, which is how the walk moves
        // on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    QVERIFY(reached.contains(tree()));
    QVERIFY(reached.contains(window->imagePreview));
    QVERIFY(reached.contains(window->detailPanel));
    // The starting field isn't put into the set beforehand, so finding it here shows that the
    // chain leads back to its beginning.
    QVERIFY(reached.contains(window->treeFilterEdit));
}

void TestMainWindowDesktop::menuKeyOpensTheMenuOfTheCurrentColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("firstEntry");
    QTest::newRow("key column") << 0 << QStringLiteral("Copy Key");
    // Column 0 holds the key and column 2 the value, the same numbering that the reload test uses
    // for reading a value.
    QTest::newRow("value column") << 2 << QStringLiteral("Copy Value");
}

void TestMainWindowDesktop::menuKeyOpensTheMenuOfTheCurrentColumn()
{
    QFETCH(int, column);
    QFETCH(QString, firstEntry);
    write(QStringLiteral("a.json"), "{\"key\": 17}");
    openWindow();
    window->openPath(dir->filePath(QStringLiteral("a.json")));
    tree()->setCurrentItem(tree()->topLevelItem(0), column);
    tree()->setFocus();
    QStringList entries;
    // An open menu can run an event loop of its own and keep sendEvent() from returning. The timer
    // is therefore armed beforehand and reads the entries from inside that loop; if no menu is up,
    // the list stays empty and the check below reports it.
    QTimer::singleShot(0, this, [&entries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *entry : menu->actions())
            entries << entry->text();
        // Ends the menu's loop so that the test can go on.
        menu->close();
    });
    // What the platform makes of the menu key: a keyboard context-menu event for the focus
    // widget, at the pointer's place.
    QContextMenuEvent event(
        QContextMenuEvent::Keyboard, QPoint(2, 2), tree()->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(tree(), &event);
    QVERIFY2(!entries.isEmpty(), "no menu opened");
    QCOMPARE(entries.first(), firstEntry);
}

void TestMainWindowDesktop::exportAddsTheChosenFilterSuffix_data()
{
    // What the prompt returns; "written" is the file name that has to come out of it together with
    // the chosen filter.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosenFilter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("JPEG chosen") << "export1"
                                 << "JPEG Image (*.jpg)"
                                 << "export1.jpg" << QByteArray("jpeg");
    QTest::newRow("BMP chosen") << "export1"
                                << "BMP Image (*.bmp)"
                                << "export1.bmp" << QByteArray("bmp");
    // A suffix that was typed beats the filter for the name and the format alike: export1.png is
    // written as PNG even though JPEG was selected.
    QTest::newRow("own suffix wins") << "export1.png"
                                     << "JPEG Image (*.jpg)"
                                     << "export1.png" << QByteArray("png");
}

void TestMainWindowDesktop::exportAddsTheChosenFilterSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, chosenFilter);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);
    const QString image = writeImage(QStringLiteral("a.png"), QSize(40, 30));
    openWindow();
    window->openPath(image);
    QString startName;
    // Takes the place of the file dialog: the window passes the proposed name and gets back a path
    // and, through the pointer, the selected filter. The lambda refers to locals of this function,
    // so it may only be called while the test runs.
    window->saveFileNamePrompt
        = [&](const QString &, const QString &start, const QString &, QString *selectedFilter) {
              startName = start;
              *selectedFilter = chosenFilter;
              return dir->filePath(typed);
          };
    // Ctrl+E runs the export.
    QTest::keyClick(tree(), Qt::Key_E, Qt::ControlModifier);
    // The proposal is the base name of the open file plus "_image.png", in the folder of that
    // file.
    QCOMPARE(startName, dir->filePath(QStringLiteral("a_image.png")));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Exported %1").arg(written));
    QImageReader reader(dir->filePath(written));
    // The reader reports the format it recognised in the file, so this checks the content and not
    // just the suffix.
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.size(), QSize(40, 30));
}

void TestMainWindowDesktop::nativeSaveOffersWhatTheAdapterWrites()
{
    const QString image = writeImage(QStringLiteral("a.png"), QSize(40, 30));
    openWindow();
    window->openPath(image);
    // With one node on show there is one object to save, and so one prompt. The cast gives both
    // sides the same type, which QCOMPARE requires.
    QCOMPARE(window->previewNodes.size(), std::size_t(1));
    QString offered;
    QString startName;
    window->saveFileNamePrompt = [&](const QString &, const QString &start, const QString &filter,
                                     QString *selectedFilter) {
        offered = filter;
        startName = start;
        *selectedFilter = QStringLiteral("PNG Image (*.png)");
        // Returned without a suffix, so the ".png" of the saved file has to come from the selected
        // filter.
        return dir->filePath(QStringLiteral("saved"));
    };
    // Ctrl+S runs the native save of the one shown node.
    QTest::keyClick(tree(), Qt::Key_S, Qt::ControlModifier);
    // The open-format adapter writes no HALCON object files.
    QCOMPARE(offered,
        QStringLiteral(
            "TIFF Image (*.tiff);;PNG Image (*.png);;JPEG Image (*.jpg);;BMP Image (*.bmp)"));
    QVERIFY2(startName.startsWith(dir->filePath(QStringLiteral("a_"))), qPrintable(startName));
    // The proposed suffix is that of the first filter offered. The part between "a_" and the
    // suffix is left open here.
    QVERIFY2(startName.endsWith(QStringLiteral(".tiff")), qPrintable(startName));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Saved saved.png"));
    // A file that is missing or unreadable gives a null image of size 0 by 0, so this also proves
    // that a picture was written.
    QCOMPARE(QImage(dir->filePath(QStringLiteral("saved.png"))).size(), QSize(40, 30));
}

void TestMainWindowDesktop::shownImageFollowsResizesUntilZoomed()
{
    // Larger than the window in both directions, so fitting has to shrink it and the factor is
    // sure to be below 1.
    const QString image = writeImage(QStringLiteral("a.png"), QSize(2000, 1500));
    openWindow();
    window->openPath(image);
    ImagePreviewWidget *preview = window->imagePreview;
    QVERIFY(preview->isFitModeActive());
    QVERIFY(window->fitButton->isChecked());
    const double fitted = preview->zoomFactor();
    QVERIFY(fitted < 1.0);

    window->resize(1200, 900);
    QTRY_VERIFY(preview->zoomFactor() > fitted);
    // Still the whole picture: one side fills the preview.
    const double refitted = preview->zoomFactor();
    // Fitting takes the smaller of the two ratios. In a preview of 500 by 600 that is 500 / 2000 =
    // 0.25 rather than 600 / 1500 = 0.4; the picture is then 500 by 375 and fills the width. One
    // pixel of tolerance covers rounding.
    QVERIFY(qAbs(refitted * 2000 - preview->width()) < 1.0
        || qAbs(refitted * 1500 - preview->height()) < 1.0);

    // Zooming by hand ends fit mode, and the button has to show it; from then on a resize must
    // leave the factor alone.
    window->zoomInButton->click();
    QVERIFY(!preview->isFitModeActive());
    QVERIFY(!window->fitButton->isChecked());
    const double zoomed = preview->zoomFactor();
    window->resize(700, 500);
    QTRY_VERIFY(preview->width() < 700);
    QCOMPARE(preview->zoomFactor(), zoomed);
}

void TestMainWindowDesktop::firstStartFitsTheAvailableScreen()
{
    // openWindow() would set its own size and skip restoreWindowLayout(), which is the call tested
    // here.
    window = std::make_unique<MainWindow>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    // The settings are empty, so there is no remembered geometry, and the requested size is meant
    // to exceed the screen.
    window->restoreWindowLayout(QSize(5000, 4000));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect available = window->screen()->availableGeometry();
    QVERIFY2(available.contains(window->frameGeometry()),
        qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));
    // Nine tenths in integer arithmetic: 1920 available pixels give 1728, and 1366 give 1229.
    QCOMPARE(window->width(), available.width() * 9 / 10);
    // The status bar is on the screen.
    const QRect statusBar(
        window->statusBar()->mapToGlobal(QPoint(0, 0)), window->statusBar()->size());
    QVERIFY(available.contains(statusBar));
}

void TestMainWindowDesktop::geometryAndPanesAreRemembered()
{
    openWindow();
    window->resize(640, 480);
    window->move(30, 40);
    window->mainSplitter->setSizes({150, 490});
    window->previewSplitter->setSizes({300, 100});
    // Waits until the resize has taken effect; sizes read earlier might still change.
    QTRY_COMPARE(window->size(), QSize(640, 480));
    // Read back instead of assumed: a splitter fits the requested sizes to the room it has, so 150
    // and 490 need not come out exactly.
    const QList<int> mainSizes = window->mainSplitter->sizes();
    const QList<int> previewSizes = window->previewSplitter->sizes();
    const QRect geometry = window->geometry();
    window->close();
    // The first window is gone before the second is made, so what the second one restores can't
    // come from the first object and must have been stored.
    window.reset();

    window = std::make_unique<MainWindow>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    // Differs from the 640 by 480 set above, so the remembered geometry has to win over the size
    // passed in.
    window->restoreWindowLayout(QSize(1280, 800));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_COMPARE(window->geometry(), geometry);
    QCOMPARE(window->mainSplitter->sizes(), mainSizes);
    QCOMPARE(window->previewSplitter->sizes(), previewSizes);
}

void TestMainWindowDesktop::documentsOpenInOwnWindowWithoutHandler_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("handler");
    QTest::addColumn<QString>("title");
    // Title and text stay empty in the row with a handler, where the test returns before it would
    // look at them.
    QTest::addColumn<QString>("textPart");
    QTest::newRow("help without handler") << "helpContentsAction" << false << "vexadict - Help"
                                          << "Supported files";
    QTest::newRow("licences without handler")
        << "thirdPartyLicensesAction" << false << "vexadict - Third-Party Licenses"
        << "GNU Lesser General Public License";
    QTest::newRow("help with handler") << "helpContentsAction" << true << QString() << QString();
}

void TestMainWindowDesktop::documentsOpenInOwnWindowWithoutHandler()
{
    QFETCH(QString, action);
    QFETCH(bool, handler);
    QFETCH(QString, title);
    QFETCH(QString, textPart);
    UrlRecorder recorder;
    // Registers the recorder for file URLs, so opening a local document ends there and not in a
    // program on the desktop.
    if (handler)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    openWindow();
    QAction *command = window->findChild<QAction *>(action);
    command->trigger();
    // Twice: the window is shown again, not made again.
    command->trigger();
    // Done before the checks, since a failing one returns at once and the registration would then
    // outlast the local recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    const QList<HelpBrowserWindow *> shown = window->findChildren<HelpBrowserWindow *>();
    if (handler) {
        // Both triggers have to reach the handler, and no window of the application's own may
        // appear.
        QCOMPARE(recorder.urls.size(), 2);
        QVERIFY(shown.isEmpty());
        return;
    }
    // Two triggers but one child window: the second trigger has to find the first window again.
    QCOMPARE(shown.size(), 1);
    QTRY_VERIFY(shown.first()->isVisible());
    QCOMPARE(shown.first()->windowTitle(), title);
    QVERIFY(shown.first()->browser()->toPlainText().contains(textPart));
}

void TestMainWindowDesktop::dropsAreCopiesOrLinks_data()
{
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("expected"); // 0: refused
    // Copy is preferred to link, and a move is not taken. For copy or move the answer is copy; for
    // move or link it is link.
    QTest::newRow("copy or move: copy")
        << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::CopyAction);
    QTest::newRow("move or link: link")
        << int(Qt::MoveAction | Qt::LinkAction) << int(Qt::LinkAction);
    QTest::newRow("every action: copy")
        << int(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) << int(Qt::CopyAction);
    // Accepting a move would tell the source of the drag that it may remove the original file.
    QTest::newRow("move only: refused") << int(Qt::MoveAction) << 0;
}

void TestMainWindowDesktop::dropsAreCopiesOrLinks()
{
    QFETCH(int, offered);
    QFETCH(int, expected);
    const QString file = write(QStringLiteral("a.json"), "{\"k\": 1}");
    openWindow();
    // The events hold just a pointer to this object, so it has to outlive both of them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    const Qt::DropActions actions(offered);
    // A drag that proposes a move, as a file manager's plain drag does.
    QDragEnterEvent enter(QPoint(10, 10), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    // Merely accepting the proposed action would leave it at a move. The window has to set another
    // action itself, both on entering and on dropping.
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(QPointF(10, 10), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(window.get(), &drop);
    if (expected == 0) {
        QVERIFY(!enter.isAccepted());
        QVERIFY(!drop.isAccepted());
        // Nothing was open before, so an empty tree shows that the refused file wasn't loaded.
        QCOMPARE(tree()->topLevelItemCount(), 0);
        return;
    }
    QVERIFY(enter.isAccepted());
    QCOMPARE(int(enter.dropAction()), expected);
    QVERIFY(drop.isAccepted());
    QCOMPARE(int(drop.dropAction()), expected);
    QCOMPARE(tree()->topLevelItemCount(), 1);
}

namespace {

const QByteArray kNestedBefore = R"({"outer": {"inner": {"leaf": 1, "other": 2}}, "tail": 3})";
// Compared with the first text, "leaf" goes from 1 to 5 and "added" is new. The tests tell by
// "added" which version is shown, and by "leaf" whether values were refreshed.
const QByteArray kNestedAfter
    = R"({"outer": {"inner": {"leaf": 5, "other": 2, "added": 4}}, "tail": 3})";

// Goes down one level per key, starting at the invisible root, and takes the first child whose
// text in column 0 equals the key. Returns null as soon as a key is missing. The tests look their
// rows up again after a reload instead of keeping old pointers.
QTreeWidgetItem *rowByKeys(QTreeWidget *tree, const QStringList &keys)
{
    QTreeWidgetItem *row = tree->invisibleRootItem();
    for (const QString &key : keys) {
        // Rows are made on demand; looking at them makes them, without expanding anything.
        windowtest::makeChildRows(tree, row);
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < row->childCount() && !next; ++i) {
            if (row->child(i)->text(0) == key)
                next = row->child(i);
        }
        if (!next)
            return nullptr;
        row = next;
    }
    return row;
}

} // namespace

void TestMainWindowDesktop::changedFileIsReloadedKeepingView()
{
    const QString file = write(QStringLiteral("a.json"), kNestedBefore);
    openWindow();
    window->openPath(file);
    QTreeWidgetItem *leaf = rowByKeys(tree(), {"outer", "inner", "leaf"});
    QVERIFY(leaf);
    // The current row and the two expanded rows below are the view state that has to survive the
    // reload.
    tree()->setCurrentItem(leaf);
    rowByKeys(tree(), {"outer"})->setExpanded(true);
    rowByKeys(tree(), {"outer", "inner"})->setExpanded(true);

    write(QStringLiteral("a.json"), kNestedAfter);
    // Nobody calls openPath() again, so the window has to notice the change by itself, which takes
    // some turns of the event loop. "added" appears only once the new content is shown.
    QTRY_VERIFY(rowByKeys(tree(), {"outer", "inner", "added"}));
    QTreeWidgetItem *current = tree()->currentItem();
    QVERIFY(current);
    // The same keys have to be current again, now with the new value 5 in place of 1.
    QCOMPARE(current, rowByKeys(tree(), {"outer", "inner", "leaf"}));
    QCOMPARE(current->text(2), QStringLiteral("5"));
    QVERIFY(rowByKeys(tree(), {"outer"})->isExpanded());
    QVERIFY(rowByKeys(tree(), {"outer", "inner"})->isExpanded());
    // Watched still: a second change is seen as well.
    write(QStringLiteral("a.json"), kNestedBefore);
    QTRY_VERIFY(!rowByKeys(tree(), {"outer", "inner", "added"}));
}

void TestMainWindowDesktop::f5ListsTheFolderAgainKeepingView_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QString>("position");
    // 3.json stays open, but 2.json now comes before it, so its place goes from 2 of 2 to 3 of 3.
    QTest::newRow("a file before the open one")
        << QStringList{"2.json"} << QStringList() << QStringLiteral("3 / 3 — 3.json");
    // With 3.json gone, 1.json is the file left to show, and the view state has to carry over to
    // it.
    QTest::newRow("the open file removed")
        << QStringList() << QStringList{"3.json"} << QStringLiteral("1 / 1 — 1.json");
}

void TestMainWindowDesktop::f5ListsTheFolderAgainKeepingView()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, removed);
    QFETCH(QString, position);
    // Both files have the same content, so the keys outer, inner and other exist whichever of them
    // is shown in the end.
    write(QStringLiteral("1.json"), kNestedBefore);
    write(QStringLiteral("3.json"), kNestedBefore);
    openWindow();
    window->openPath(dir->filePath(QStringLiteral("3.json")));
    QCOMPARE(window->positionLabel->text(), QStringLiteral("2 / 2 — 3.json"));
    tree()->setCurrentItem(rowByKeys(tree(), {"outer", "inner", "other"}));
    rowByKeys(tree(), {"outer"})->setExpanded(true);
    rowByKeys(tree(), {"outer", "inner"})->setExpanded(true);
    for (const QString &name : added)
        write(name, kNestedAfter);
    for (const QString &name : removed)
        QVERIFY(QFile::remove(dir->filePath(name)));

    // The folder is changed first and F5 pressed afterwards, so the listing has to be read anew at
    // the key press.
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_F5);
    QCOMPARE(window->positionLabel->text(), position);
    QCOMPARE(tree()->currentItem(), rowByKeys(tree(), {"outer", "inner", "other"}));
    QVERIFY(rowByKeys(tree(), {"outer"})->isExpanded());
    QVERIFY(rowByKeys(tree(), {"outer", "inner"})->isExpanded());
}

void TestMainWindowDesktop::zoomBoxShowsFourDigits()
{
    const QString image = writeImage(QStringLiteral("a.png"), QSize(40, 30));
    openWindow();
    window->openPath(image);
    // The box shows the factor times one hundred, so 64.0 becomes the four digits of 6400%.
    window->imagePreview->setZoomFactor(64.0);
    QCOMPARE(window->zoomComboBox->currentText(), QStringLiteral("6400%"));
    QLineEdit *edit = window->zoomComboBox->lineEdit();
    // The line edit gets its width from the layout, so the measurement has to wait until there is
    // one.
    QTRY_VERIFY(edit->width() > 0);
    // Measured with the font of the line edit itself, so the check holds for whatever font the
    // platform uses.
    QVERIFY2(edit->width() >= edit->fontMetrics().horizontalAdvance(QStringLiteral("6400%")),
        qPrintable(QString::number(edit->width())));
}

void TestMainWindowDesktop::magnifiersFollowThePalette_data()
{
    QTest::addColumn<QColor>("buttonText");
    QTest::addColumn<bool>("lightIcon");
    QTest::newRow("light palette") << QColor(Qt::black) << false;
    QTest::newRow("dark palette") << QColor(230, 230, 230) << true;
}

void TestMainWindowDesktop::magnifiersFollowThePalette()
{
    QFETCH(QColor, buttonText);
    QFETCH(bool, lightIcon);
    openWindow();
    QPalette palette = window->palette();
    palette.setColor(QPalette::ButtonText, buttonText);
    // Set when the window already exists, so the icon has to be drawn again on the palette change
    // and not just chosen at the start.
    window->setPalette(palette);
    const QImage icon = window->zoomInButton->icon().pixmap(16, 16).toImage();
    // The handle's middle.
    const QColor stroke = icon.pixelColor(12, 12);
    // The colour of a nearly transparent pixel says nothing, so this first makes sure that the
    // sample lies on the drawn stroke.
    QVERIFY(stroke.alpha() > 128);
    // Black text has lightness 0 and needs a dark stroke; 230 lies above the middle value of 128
    // and needs a light one.
    QCOMPARE(stroke.lightness() > 128, lightIcon);
}

void TestMainWindowDesktop::pixelReadoutEndsWithTheFile()
{
    writeImage(QStringLiteral("1.png"), QSize(40, 30));
    write(QStringLiteral("2.json"), "{\"k\": 1}");
    openWindow();
    window->openPath(dir->filePath(QStringLiteral("1.png")));
    // Emitted directly, so no mouse movement has to be simulated. The numbers are the fill colour
    // of writeImage().
    emit window->imagePreview->pixelInfoChanged(QStringLiteral("(3, 4): R 200  G 60  B 30"));
    QVERIFY(!window->pixelInfoLabel->text().isEmpty());
    QTest::keyClick(tree(), Qt::Key_PageDown);
    QCOMPARE(window->positionLabel->text(), QStringLiteral("2 / 2 — 2.json"));
    // The readout describes a pixel of the picture just left, so it must not stay beside a JSON
    // file.
    QCOMPARE(window->pixelInfoLabel->text(), QString());
}

void TestMainWindowDesktop::failedFileIsNoRecentFile()
{
    // Cut off after the colon, so parsing fails although the file exists.
    const QString broken = write(QStringLiteral("broken.json"), "{\"k\": ");
    const QString good = write(QStringLiteral("good.json"), "{\"k\": 1}");
    openWindow();
    window->openPath(broken);
    QVERIFY(!window->recentFiles.contains(broken));
    window->openPath(good);
    QVERIFY(window->recentFiles.contains(good));
    // A folder is remembered whatever its first file does.
    window->openPath(dir->path());
    // In name order broken.json comes before good.json, so the folder's first file is the one that
    // fails to load.
    QVERIFY(window->recentFiles.contains(dir->path()));
}

void TestMainWindowDesktop::findMarkIsNotHiddenBySelection()
{
    write(QStringLiteral("a.json"), "{\"key\": \"a needle here\"}");
    openWindow();
    window->openPath(dir->filePath(QStringLiteral("a.json")));
    window->onFindBarShow();
    // The word occurs in the value and not in the key, so the search finds it only with values
    // included.
    window->findInValuesCheckBox->setChecked(true);
    window->findEdit->setText(QStringLiteral("needle"));
    QPlainTextEdit *detail = window->detailPanel;
    // Polls because the mark need not be there as soon as the text is set. Exactly one is
    // expected, for the one occurrence of the word.
    QTRY_COMPARE(detail->extraSelections().size(), 1);
    QCOMPARE(detail->extraSelections().first().cursor.selectedText(), QStringLiteral("needle"));
    // The mark is an extra selection, separate from the text cursor. If the cursor selected the
    // word too, the selection colours would cover the mark.
    QVERIFY(!detail->textCursor().hasSelection());
    window->onFindBarClosed();
    QVERIFY(detail->extraSelections().isEmpty());
    QVERIFY(!detail->textCursor().hasSelection());
}

// Both classes with Q_OBJECT are defined in this source file and not in a header, so the output of
// moc has to be included at its end.
QTEST_MAIN(TestMainWindowDesktop)
#include "tst_mainwindowdesktop.moc"
