/*
 * Each test writes files into a fresh temporary folder, opens a real window on them, drives it
 * through actions, keys, dialogs or drop events, and reads the outcome from the position label,
 * tree, title and status bar. Results are read straight after openPath or an action returns, so a
 * load has to be finished by then. The file list is taken when a path is opened: files belonging
 * to it must be written before that, and one deleted later keeps its place. Tests of failures and
 * of odd names check that the window shows them properly and stays usable.
 */
#include "FixtureControl.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"
#include "OrdinaryFileAccess.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Drives file opening and folder browsing through the open-format adapter, which reads the
// small JSON documents these tests write, and through the fixture adapter where the parse
// operation that a file gets matters.
class TestMainWindowNavigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void folderIsListedInNaturalOrder_data();
    void folderIsListedInNaturalOrder();
    void namesThatAreNotUtf8AreListedAndOpened();
    void openedFileIsShownInItsFolder_data();
    void openedFileIsShownInItsFolder();
    void selectedPathIsKeptAcrossFiles_data();
    void selectedPathIsKeptAcrossFiles();
    void chosenPathStaysWhileBrowsing();
    void openingForgetsSelectedPath();
    void suffixChoosesParseOperationIgnoringCase_data();
    void suffixChoosesParseOperationIgnoringCase();
    void openFileDialogChoiceOutsideListLoadsFirstFile();
    void openFolderDialogScansTheChosenFolder();
    void drops_data();
    void drops();
    void reloadShowsRewrittenFileAndKeepsPath();
    void failuresAreReportedAndLeaveWindowUsable_data();
    void failuresAreReportedAndLeaveWindowUsable();

private:
    QString write(const QString &relativePath, const QByteArray &content);
    void openWindow(const QString &adapter = QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QString positionText() const { return window->findChild<QLabel *>("positionLabel")->text(); }
    // Looks the action up by object name; an unknown name gives null, which the callers do not
    // test for.
    QAction *action(const char *name) const { return window->findChild<QAction *>(name); }
    NavigableTreeWidget *tree() const
    {
        return window->findChild<NavigableTreeWidget *>("treeWidget");
    }
    QString statusText() const { return window->statusBar()->currentMessage(); }

    // Declared before the window so that the window is destroyed first, in cleanup's order.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainWindow> window;
};

namespace {

// The leaf lies two levels below the first row, so a kept path and a fallback to the first row
// cannot be confused.
const QByteArray kNested = R"({"outer": {"inner": {"leaf": 1, "other": 2}}, "tail": 3})";

// Writes a file named by bytes, which QFile cannot do for a name that is not UTF-8.
bool writeNative(const QByteArray &path, const QByteArray &content)
{
    // Creates the file or empties an existing one, so a second call with the same bytes rewrites
    // the same file, as the reload check needs.
    const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0)
        return false;
    // A partial write counts as a failure too.
    const bool written = ::write(descriptor, content.constData(), content.size()) == content.size();
    // close comes first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(descriptor) == 0 && written;
}

} // namespace

void TestMainWindowNavigation::initTestCase()
{
    windowtest::isolateSettings();
}

// Runs before each data row, so no row sees files written by another.
void TestMainWindowNavigation::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Runs even when a failed check has left the test early, which is why the teardown is here and not
// at the end of each test. The window goes first, while the folder it shows still exists.
void TestMainWindowNavigation::cleanup()
{
    window.reset();
    dir.reset();
}

// Returns the full path, ready to pass to openPath, or an empty string if the file cannot be
// opened for writing. The file is closed on return, so its content is on disk for the window to
// read.
QString TestMainWindowNavigation::write(const QString &relativePath, const QByteArray &content)
{
    const QString path = dir->filePath(relativePath);
    // Creates missing parents: "sub/d.json" makes sub first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncating lets a test replace a file by a shorter one without old bytes staying at its end.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return path;
}

void TestMainWindowNavigation::openWindow(const QString &adapter)
{
    window = std::make_unique<MainWindow>(adapter);
    window->resize(800, 600);
    window->show();
    // A failed check here returns only from this helper: the test is marked as failed, but its
    // caller runs on.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestMainWindowNavigation::folderIsListedInNaturalOrder_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    // Plain text order would put img10 before img2, because '1' sorts before '2'.
    QTest::newRow("numbers by value") << QStringList{"img10.json", "img2.json", "img1.json"}
                                      << QStringList{"img1.json", "img2.json", "img10.json"};
    // Four names must be left out: one with another suffix, one where .json is not the last
    // suffix, a hidden one, and one in a subfolder, since only the folder itself is listed.
    QTest::newRow("patterns ignore case, other files skipped")
        << QStringList{"b.JSON", "a.Json", "notes.txt", "c.json.bak", ".hidden.json", "sub/d.json"}
        << QStringList{"a.Json", "b.JSON"};
    // The number is compared before the letter behind it: run_2_y comes before run_10_x although x
    // sorts before y.
    QTest::newRow("numbers inside names") << QStringList{"run_10_x.json", "run_2_x.json",
        "run_2_y.json"} << QStringList{"run_2_x.json", "run_2_y.json", "run_10_x.json"};
}

void TestMainWindowNavigation::folderIsListedInNaturalOrder()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    for (const QString &name : files)
        QVERIFY(!write(name, "{\"k\": 1}").isEmpty());
    openWindow();
    window->openPath(dir->path());

    QStringList seen;
    // Taken from the expected list, so a file wrongly listed or skipped already shows up as a
    // wrong total in the first label.
    const int count = int(expected.size());
    for (int i = 0; i < count; ++i) {
        const QString label = positionText();
        QVERIFY2(label.startsWith(QStringLiteral("%1 / %2 — ").arg(i + 1).arg(count)),
            qPrintable(label));
        // Everything behind the first separator: "2 / 3 — img2.json" gives "img2.json".
        seen << label.section(QStringLiteral(" — "), 1);
        // With three files the action is enabled at the first two and disabled at the third.
        QCOMPARE(action("nextFileAction")->isEnabled(), i + 1 < count);
        action("nextFileAction")->trigger();
    }
    QCOMPARE(seen, expected);
}

// Two files share one displayed name, so the label cannot tell which was opened; only the key in
// the tree can.
void TestMainWindowNavigation::namesThatAreNotUtf8AreListedAndOpened()
{
    // A Linux name is bytes: this one is Latin-1. Its text, with a replacement character,
    // names another file here, which must not be what opens for it.
    write("a.json", R"({"fromA": 1})");
    // A real file whose UTF-8 name contains the replacement character itself.
    const QString shown = QStringLiteral("b\uFFFD.json");
    write(shown, R"({"fromLookalike": 1})");
    // The folder part is encoded the way Qt encodes file names, and the odd byte is then added as
    // it is, so it never passes through a QString. The dot ends the hex escape.
    const QByteArray raw = QFile::encodeName(QDir(dir->path()).absolutePath()) + "/b\xff.json";
    QVERIFY(writeNative(raw, R"({"fromRaw": 1})"));
    openWindow();
    window->openPath(dir->path());

    QCOMPARE(positionText(), QStringLiteral("1 / 3 — a.json"));
    action("nextFileAction")->trigger();
    // The lookalike comes second and the file with the raw byte third, both under the same text.
    QCOMPARE(positionText(), QStringLiteral("2 / 3 — %1").arg(shown));
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("fromLookalike"));
    action("nextFileAction")->trigger();
    QCOMPARE(positionText(), QStringLiteral("3 / 3 — %1").arg(shown));
    QCOMPARE(window->windowTitle(), QStringLiteral("%1 — vexadict").arg(shown));
    // Had the name gone through its displayed text, the lookalike's key would appear here again.
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("fromRaw"));
    QCOMPARE(statusText(), QString());

    // Reloading reads the same file again, through the same name.
    QVERIFY(writeNative(raw, R"({"rewritten": 1})"));
    // The new content was written under the raw bytes, so a reload through the displayed name
    // would show "fromLookalike" instead of "rewritten".
    action("reloadFileAction")->trigger();
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("rewritten"));
}

void TestMainWindowNavigation::openedFileIsShownInItsFolder_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::newRow("plain") << QStringLiteral("b.json");
    // Names the same file by a detour; its place in the list must be found all the same. The
    // detour needs sub to exist, which writing sub/c.json takes care of.
    QTest::newRow("through . and ..") << QStringLiteral("./sub/../b.json");
}

void TestMainWindowNavigation::openedFileIsShownInItsFolder()
{
    QFETCH(QString, spelling);
    write("a.json", R"({"fromA": 1})");
    write("b.json", R"({"fromB": 1})");
    write("sub/c.json", R"({"fromC": 1})");
    openWindow();
    window->openPath(dir->path() + QLatin1Char('/') + spelling);
    // Opening one file lists its whole folder, so a.json counts before it, while sub/c.json does
    // not count.
    QCOMPARE(positionText(), QStringLiteral("2 / 2 — b.json"));
    QCOMPARE(window->windowTitle(), QStringLiteral("b.json — vexadict"));
    QVERIFY(!action("nextFileAction")->isEnabled());
    QVERIFY(action("previousFileAction")->isEnabled());

    tree()->setFocus();
    // At the last file the key changes nothing: no wrap to a.json and no emptied tree.
    QTest::keyClick(tree(), Qt::Key_PageDown);
    QCOMPARE(positionText(), QStringLiteral("2 / 2 — b.json"));
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("fromB"));

    QTest::keyClick(tree(), Qt::Key_PageUp);
    QCOMPARE(positionText(), QStringLiteral("1 / 2 — a.json"));
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("fromA"));
    // Now at the other end, so the two actions have swapped their states.
    QVERIFY(!action("previousFileAction")->isEnabled());
    QVERIFY(action("nextFileAction")->isEnabled());
}

// The content in "second" is written to both 2.json and 3.json, and hiddenRows and shownRows
// describe the tree after the first step. A path joins the keys from the top row down with
// slashes.
void TestMainWindowNavigation::selectedPathIsKeptAcrossFiles_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expectedCurrent");
    QTest::addColumn<QStringList>("hiddenRows");
    QTest::addColumn<QStringList>("shownRows");
    const QString leaf = QStringLiteral("outer/inner/leaf");
    // Holds the chosen leaf, a sibling of it, a branch beside the way down and an unrelated top
    // row, so each can be checked as hidden or shown on its own.
    const QByteArray wide = R"({"outer": {"inner": {"leaf": 1, "other": 2}, "side": {"deep": 1}},
                                "tail": 3})";
    // "first" stands before "outer", so the row sits at another index than in 1.json and can only
    // be found by its keys.
    QTest::newRow("same path") << leaf
                               << QByteArray(R"({"first": 0, "outer": {"inner": {"leaf": 7}}})")
                               << QString() << leaf << QStringList()
                               << QStringList{"first", "outer/inner"};
    // The filter matches only "tail". Leaf, inner and outer are shown again because the kept row
    // needs its whole way down, but nothing beside that way is.
    QTest::newRow("row hidden by the filter is shown, its siblings stay hidden")
        << leaf << wide << QStringLiteral("tail") << leaf
        << QStringList{"outer/inner/other", "outer/side"} << QStringList{"tail"};
    // Here the filter itself keeps outer/side and its match visible. Showing the leaf again must
    // not undo that, nor bring back rows that match nothing.
    QTest::newRow("a match beside the way down stays shown")
        << leaf << wide << QStringLiteral("deep") << leaf
        << QStringList{"outer/inner/other", "tail"} << QStringList{"outer/side", "outer/side/deep"};
    // The kept row is a container this time: it is shown, but its children do not match the filter
    // and stay hidden.
    QTest::newRow("children of a row shown again stay hidden")
        << QStringLiteral("outer/inner") << wide << QStringLiteral("tail")
        << QStringLiteral("outer/inner")
        << QStringList{"outer/inner/leaf", "outer/inner/other", "outer/side"} << QStringList();
    // "outer" exists in the second file but "inner" does not. The fallback is the first row, not
    // the deepest part of the path that can still be found.
    QTest::newRow("missing path falls back to the first row")
        << leaf << QByteArray(R"({"first": 0, "outer": {"elsewhere": 1}})") << QString()
        << QStringLiteral("first") << QStringList() << QStringList{"outer/elsewhere"};
    // Array elements have their index in brackets as key, so "[2]" is the third one, with x equal
    // to 2.
    QTest::newRow("array index") << QStringLiteral("list/[2]/x")
                                 << QByteArray(R"({"list": [{"x": 0}, {"x": 1}, {"x": 2}]})")
                                 << QString() << QStringLiteral("list/[2]/x") << QStringList()
                                 << QStringList();
}

void TestMainWindowNavigation::selectedPathIsKeptAcrossFiles()
{
    QFETCH(QString, selected);
    QFETCH(QByteArray, second);
    QFETCH(QString, filter);
    QFETCH(QString, expectedCurrent);
    QFETCH(QStringList, hiddenRows);
    QFETCH(QStringList, shownRows);
    write("1.json", R"({"outer": {"inner": {"leaf": 1, "other": 2}}, "tail": 3,
                        "list": [{"x": 0}, {"x": 1}, {"x": 2}, {"x": 3}]})");
    write("2.json", second);
    write("3.json", second);
    openWindow();
    window->openPath(dir->filePath("1.json"));
    // The row is chosen before the filter is set, because some of the filters do not match it.
    QTreeWidgetItem *chosen = windowtest::findRow(tree(), selected);
    QVERIFY(chosen);
    tree()->setCurrentItem(chosen);
    // Set on the first file; the second file's rows must come up filtered by the same text. An
    // empty text hides nothing.
    window->findChild<QLineEdit *>("treeFilterEdit")->setText(filter);

    action("nextFileAction")->trigger();
    QCOMPARE(positionText(), QStringLiteral("2 / 3 — 2.json"));
    QTreeWidgetItem *current = tree()->currentItem();
    QCOMPARE(windowtest::rowPath(current), expectedCurrent);
    QVERIFY(current->isSelected());
    // Climbs from the current row to the top: each row on the way must be visible, and each above
    // the current one expanded, or the user could not see the selection.
    for (QTreeWidgetItem *row = current; row; row = row->parent()) {
        QVERIFY(!windowtest::isRowHidden(row));
        QVERIFY(row == current || row->isExpanded());
    }
    for (const QString &chain : hiddenRows) {
        QTreeWidgetItem *row = windowtest::findRow(tree(), chain);
        // Checked first, so a misspelt path fails as a missing row and does not reach isRowHidden
        // as null.
        QVERIFY2(row, qPrintable(chain));
        QVERIFY2(windowtest::isRowHidden(row), qPrintable(chain));
    }
    for (const QString &chain : shownRows) {
        QTreeWidgetItem *row = windowtest::findRow(tree(), chain);
        QVERIFY2(row, qPrintable(chain));
        QVERIFY2(!windowtest::isRowHidden(row), qPrintable(chain));
    }

    // What the second file selected is what the third one looks for.
    action("nextFileAction")->trigger();
    // 3.json has the same content as 2.json, so the same row is expected, including the fallback
    // to the first row.
    QCOMPARE(windowtest::rowPath(tree()->currentItem()), expectedCurrent);
}

void TestMainWindowNavigation::chosenPathStaysWhileBrowsing()
{
    // The middle file has a single defect, so it lacks the second defect's path.
    write("1.json", R"({"name": "a", "defects": [{"area": 1}, {"area": 2}]})");
    // "name" is the first key, so it is the row shown when the chosen path is missing.
    write("2.json", R"({"name": "b", "defects": [{"area": 3}]})");
    write("3.json", R"({"name": "c", "defects": [{"area": 4}, {"area": 5}, {"area": 6}]})");
    openWindow();
    window->openPath(dir->filePath("1.json"));
    const QString chosen = QStringLiteral("defects/[1]/area");
    tree()->setCurrentItem(windowtest::findRow(tree(), chosen));
    QCOMPARE(windowtest::rowPath(tree()->currentItem()), chosen);

    action("nextFileAction")->trigger();
    QCOMPARE(positionText(), QStringLiteral("2 / 3 — 2.json"));
    QCOMPARE(windowtest::rowPath(tree()->currentItem()), QStringLiteral("name"));
    action("nextFileAction")->trigger();
    // The fallback row of 2.json was not a choice: the search here is for defects/[1]/area again,
    // not for "name".
    QCOMPARE(windowtest::rowPath(tree()->currentItem()), chosen);
    // The second defect of 3.json has area 5, which proves that the values come from this file and
    // not from the first one.
    QCOMPARE(tree()->currentItem()->text(2), QStringLiteral("5"));

    // Back again, over the file without it, to the first file.
    action("previousFileAction")->trigger();
    QCOMPARE(windowtest::rowPath(tree()->currentItem()), QStringLiteral("name"));
    action("previousFileAction")->trigger();
    QCOMPARE(positionText(), QStringLiteral("1 / 3 — 1.json"));
    QCOMPARE(windowtest::rowPath(tree()->currentItem()), chosen);

    // A row the user selects in the file without the path is the new choice.
    action("nextFileAction")->trigger();
    // The opposite case: once a row is selected by hand, the old path is dropped, although 3.json
    // has both.
    tree()->setCurrentItem(windowtest::findRow(tree(), QStringLiteral("defects/[0]")));
    action("nextFileAction")->trigger();
    QCOMPARE(windowtest::rowPath(tree()->currentItem()), QStringLiteral("defects/[0]"));
}

// Stepping keeps the chosen path, opening does not. Both files have the leaf, so ending on "outer"
// can only mean that it was not looked for.
void TestMainWindowNavigation::openingForgetsSelectedPath()
{
    write("1.json", kNested);
    write("2.json", kNested);
    openWindow();
    window->openPath(dir->path());
    tree()->setCurrentItem(windowtest::findRow(tree(), QStringLiteral("outer/inner/leaf")));
    window->openPath(dir->filePath("2.json"));
    QCOMPARE(positionText(), QStringLiteral("2 / 2 — 2.json"));
    QCOMPARE(windowtest::rowPath(tree()->currentItem()), QStringLiteral("outer"));
}

// Each row pairs a file name with the adapter function that has to parse it. The four groups are
// dictionaries, deep-learning models, 3D models and objects; upper-case spellings are spread among
// them.
void TestMainWindowNavigation::suffixChoosesParseOperationIgnoringCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("function");
    const QString dictionary = QStringLiteral("vx_reader_parse_file");
    const QString dlModel = QStringLiteral("vx_reader_parse_dl_model_file");
    const QString model3d = QStringLiteral("vx_reader_parse_object_model_3d_file");
    const QString object = QStringLiteral("vx_reader_parse_object_file");
    QTest::newRow("hdict") << "a.hdict" << dictionary;
    QTest::newRow("json") << "a.json" << dictionary;
    QTest::newRow("X.JSON") << "X.JSON" << dictionary;
    QTest::newRow("hdl") << "m.hdl" << dlModel;
    QTest::newRow("ONNX") << "m.ONNX" << dlModel;
    QTest::newRow("ply") << "p.ply" << model3d;
    QTest::newRow("STL") << "s.STL" << model3d;
    QTest::newRow("step") << "s.step" << model3d;
    QTest::newRow("pcd") << "c.pcd" << model3d;
    QTest::newRow("hobj") << "o.hobj" << object;
    QTest::newRow("png") << "i.png" << object;
    QTest::newRow("TIFF") << "i.TIFF" << object;
    QTest::newRow("seq") << "q.seq" << object;
}

void TestMainWindowNavigation::suffixChoosesParseOperationIgnoringCase()
{
    QFETCH(QString, name);
    QFETCH(QString, function);
    FixtureControl fixture;
    QVERIFY(fixture.isOpen());
    const QString path = dir->filePath(name);
    // The same document goes into the file whatever its name, so nothing but the suffix can decide
    // which function is called.
    QVERIFY(FixtureControl::writeFixture(path,
        QJsonObject{
            {"children", QJsonArray{QJsonObject{{"label", "k"}, {"values", QJsonArray{1}}}}}}));
    openWindow(FixtureControl::libraryPath());
    window->openPath(path);
    // The text is common to all four function names, so a call of the wrong one is recorded here
    // as well.
    const QStringList parses = fixture.calls(QStringLiteral("vx_reader_parse"));
    // Exactly one call: trying one function after another until one succeeds would fail here.
    QCOMPARE(parses.size(), 1);
    // A record starts with the function name, up to the first space; the file's path must occur in
    // the same record.
    QCOMPARE(parses.first().section(QLatin1Char(' '), 0, 0), function);
    QVERIFY2(parses.first().contains(path), qPrintable(parses.first()));
    QCOMPARE(positionText(), QStringLiteral("1 / 1 — %1").arg(name));
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("k"));
    window.reset(); // before the fixture's record goes away
}

// Starts on the second file and chooses a text file that the list does not contain. The window
// then goes to the first file of the folder instead of staying where it was.
void TestMainWindowNavigation::openFileDialogChoiceOutsideListLoadsFirstFile()
{
    write("a.json", R"({"fromA": 1})");
    write("b.json", R"({"fromB": 1})");
    const QString notes = write("notes.txt", "not a document");
    openWindow();
    window->openPath(dir->filePath("b.json"));

    // The dialog lists its folder in the background, and a file chosen with selectFile before
    // that is done is lost; typing the name is what a user does and needs no listing.
    QTimer driver;
    bool answered = false;
    QString title;
    QStringList filters;
    // trigger() does not return while the modal dialog is open, so the dialog has to be answered
    // by a timer that fires in the dialog's own event loop.
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *nameEdit = dialog ? dialog->findChild<QLineEdit *>("fileNameEdit") : nullptr;
        // The dialog or its edit field may not be there yet; the next tick tries again.
        if (!nameEdit)
            return;
        // Stopped before accepting, so that a further tick cannot answer a second time.
        driver.stop();
        // The dialog must start in the folder of the open file. It is stored here and checked
        // after trigger() returns, when the dialog is finished.
        answered = dialog->directory().absolutePath() == QDir(dir->path()).absolutePath();
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        nameEdit->setText(QFileInfo(notes).fileName());
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own handling still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    // Has to start before the action is triggered, since nothing after that line runs until the
    // dialog closes.
    driver.start(10);
    action("openFileAction")->trigger();
    QVERIFY(answered);
    QCOMPARE(title, QStringLiteral("Open File"));
    const QStringList kFilters{
        "All supported files (*.hdict *.json *.hobj *.hdl *.onnx *.om3 *.dxf *.off *.ply *.obj "
        "*.stl *.step *.stp *.pts *.ptx *.xyz *.pcd *.png *.tif *.tiff *.jpg *.jpeg *.bmp *.jp2 "
        "*.ima *.seq)",
        "HALCON Dictionary (*.hdict)", "JSON (*.json)", "HALCON Object (*.hobj)",
        "HALCON Deep Learning Model (*.hdl *.onnx)",
        "3D Object Model (*.om3 *.dxf *.off *.ply *.obj *.stl *.step *.stp *.pts *.ptx *.xyz "
        "*.pcd)",
        "Images (*.png *.tif *.tiff *.jpg *.jpeg *.bmp *.jp2 *.ima)",
        "HALCON Image Sequence (*.seq)"};
    // Compared whole and in order: a suffix added to one of the groups has to appear in the
    // combined first entry too.
    QCOMPARE(filters, kFilters);
    QCOMPARE(positionText(), QStringLiteral("1 / 2 — a.json"));
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("fromA"));
}

// The folder chosen is a subfolder of the one on show, so the total of 2 and the key "fromC" both
// prove that a new list was made.
void TestMainWindowNavigation::openFolderDialogScansTheChosenFolder()
{
    write("a.json", R"({"fromA": 1})");
    write("other/c.json", R"({"fromC": 1})");
    write("other/d.json", R"({"fromD": 1})");
    openWindow();
    window->openPath(dir->filePath("a.json"));

    QTimer driver;
    QString startFolder;
    QString title;
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *nameEdit = dialog ? dialog->findChild<QLineEdit *>("fileNameEdit") : nullptr;
        if (!nameEdit)
            return;
        driver.stop();
        startFolder = dialog->directory().absolutePath();
        title = dialog->windowTitle();
        // A relative name, resolved against the folder the dialog starts in.
        nameEdit->setText(QStringLiteral("other"));
        static_cast<QDialog *>(dialog)->accept();
    });
    driver.start(10);
    action("openFolderAction")->trigger();
    // The dialog starts where the open file lies, not in the process's working folder.
    QCOMPARE(startFolder, QDir(dir->path()).absolutePath());
    QCOMPARE(title, QStringLiteral("Open Folder"));
    QCOMPARE(positionText(), QStringLiteral("1 / 2 — c.json"));
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("fromC"));
}

// "local:" marks a path inside the temporary folder, which is not known yet when the table is
// built; other entries are used as complete URLs. The test has b.json open before the drop, so "2
// / 3 — b.json" means that nothing changed.
void TestMainWindowNavigation::drops_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("expectedPosition");
    QTest::addColumn<QString>("expectedFirstKey");
    QTest::addColumn<QString>("expectedMessage");
    // c.json is dropped first but listed last: the order of the drop picks the file, the folder's
    // order gives its position.
    QTest::newRow("three files open only the first")
        << QStringList{"local:c.json", "local:a.json", "local:b.json"}
        << QStringLiteral("3 / 3 — c.json") << QStringLiteral("fromC") << QString();
    QTest::newRow("a web link does nothing")
        << QStringList{"https://example.com/a.json"} << QStringLiteral("2 / 3 — b.json")
        << QStringLiteral("fromB") << QString();
    // Web links are passed over, not treated as the end of the drop.
    QTest::newRow("the first local file after a web link")
        << QStringList{"https://example.com/b.json", "local:a.json"}
        << QStringLiteral("1 / 3 — a.json") << QStringLiteral("fromA") << QString();
    QTest::newRow("a folder is opened")
        << QStringList{"local:."} << QStringLiteral("1 / 3 — a.json") << QStringLiteral("fromA")
        << QString();
    // The first local file decides. It is refused with a message, and a.json behind it is not
    // tried instead.
    QTest::newRow("an unsupported file leaves the document")
        << QStringList{"local:notes.txt", "local:a.json"} << QStringLiteral("2 / 3 — b.json")
        << QStringLiteral("fromB") << QStringLiteral("Unsupported file type: %1/notes.txt");
}

void TestMainWindowNavigation::drops()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, expectedPosition);
    QFETCH(QString, expectedFirstKey);
    QFETCH(QString, expectedMessage);
    write("a.json", R"({"fromA": 1})");
    write("b.json", R"({"fromB": 1})");
    write("c.json", R"({"fromC": 1})");
    write("notes.txt", "text");
    openWindow();
    window->openPath(dir->filePath("b.json"));

    QList<QUrl> dropped;
    for (const QString &url : urls) {
        // mid(6) cuts off "local:", so "local:c.json" becomes c.json in the temporary folder;
        // "local:." becomes the folder itself.
        dropped << (url.startsWith(QLatin1String("local:"))
                ? QUrl::fromLocalFile(dir->filePath(url.mid(6)))
                : QUrl(url));
    }
    QMimeData mime;
    mime.setUrls(dropped);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Sent first, as in a real drag. It is accepted even for a web link; what the link leads to is
    // decided at the drop.
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the window has handled the drop, so the results can be read at once.
    QApplication::sendEvent(window.get(), &drop);

    QCOMPARE(positionText(), expectedPosition);
    QCOMPARE(tree()->topLevelItem(0)->text(0), expectedFirstKey);
    // Compared in full, unlike the parse failures, because the whole message is known once the
    // folder is filled in.
    QCOMPARE(statusText(), QString(expectedMessage).replace(QLatin1String("%1"), dir->path()));
}

void TestMainWindowNavigation::reloadShowsRewrittenFileAndKeepsPath()
{
    const QString path = write("a.json", R"({"first": 0, "outer": {"leaf": 1}})");
    openWindow();
    window->openPath(path);
    tree()->setCurrentItem(windowtest::findRow(tree(), QStringLiteral("outer/leaf")));
    // The first key changes from "first" to "new" and the leaf from 1 to 2, so a tree that was not
    // rebuilt fails on both counts.
    write("a.json", R"({"new": 5, "outer": {"leaf": 2}})");

    window->activateWindow();
    // Qt delivers shortcuts only in the active window, so the key has to wait for the activation.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F5);
    QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("new"));
    // Unlike opening a path, reloading keeps the selected row, here with the new value beside it.
    QCOMPARE(windowtest::rowPath(tree()->currentItem()), QStringLiteral("outer/leaf"));
    QCOMPARE(tree()->currentItem()->text(2), QStringLiteral("2"));
}

namespace {

// Names the situation a data row asks for; the switch in the test sets it up and performs the step
// under test, and the data row holds what must be shown afterwards.
enum class Failure {
    AllFilesFail,
    DeletedAfterScan,
    VanishesBetweenPageDowns,
    NotFound,
    UnsupportedFile,
    NoSupportedFiles,
    UnreadableFolder,
    FileInUnlistableFolder,
    WrongContentForSuffix,
    AmpersandInPath,
    TitleMarkInName,
    MarkupInName,
    DirectoryNamedLikeFile,
    DirectoryLikeFileBesideFile,
    SymlinkLoop,
    SymlinkLoopBesideFile,
    NamedPipe,
    NamedPipeBesideFile,
    AdapterNotLoaded,
};

} // namespace

// messageStart is compared as a beginning, because the adapter's own reason may follow; "%1" in it
// stands for the temporary folder. An empty one means that the status bar must stay empty.
// topLevelRows is 0 where no document may be left in the tree.
void TestMainWindowNavigation::failuresAreReportedAndLeaveWindowUsable_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("messageStart");
    QTest::addColumn<QString>("expectedPosition");
    QTest::addColumn<int>("topLevelRows");
    QTest::newRow("every file fails, stepping goes on from a failed file")
        << Failure::AllFilesFail << QStringLiteral("Failed to parse 2.json: ")
        << QStringLiteral("2 / 2 — 2.json") << 0;
    // The list dates from the opening of the folder, so the deleted file keeps its position and
    // fails only when it is read.
    QTest::newRow("file deleted after the scan")
        << Failure::DeletedAfterScan << QStringLiteral("Failed to parse 2.json: ")
        << QStringLiteral("2 / 2 — 2.json") << 0;
    QTest::newRow("file vanishes between Page Down presses")
        << Failure::VanishesBetweenPageDowns << QStringLiteral("Failed to parse 3.json: ")
        << QStringLiteral("3 / 3 — 3.json") << 0;
    QTest::newRow("path not found")
        << Failure::NotFound << QStringLiteral("File not found: %1/gone.json")
        << QStringLiteral("No file loaded") << 0;
    QTest::newRow("unsupported file")
        << Failure::UnsupportedFile << QStringLiteral("Unsupported file type: %1/notes.txt")
        << QStringLiteral("No file loaded") << 0;
    QTest::newRow("no supported files")
        << Failure::NoSupportedFiles << QStringLiteral("No supported files found in %1/empty")
        << QStringLiteral("No file loaded") << 0;
    // Reported in the same words as a folder without supported files.
    QTest::newRow("unreadable folder")
        << Failure::UnreadableFolder << QStringLiteral("No supported files found in %1/locked")
        << QStringLiteral("No file loaded") << 0;
    // The folder cannot be listed, but the path names a file that can be read, so the list
    // consists of that file alone.
    QTest::newRow("named file in a folder that cannot be listed")
        << Failure::FileInUnlistableFolder << QString() << QStringLiteral("1 / 1 — a.json") << 1;
    QTest::newRow("content not what the suffix says")
        << Failure::WrongContentForSuffix << QStringLiteral("Failed to parse fake.png: ")
        << QStringLiteral("1 / 1 — fake.png") << 0;
    // Qt widgets may take "&" as the mark of a shortcut letter and swallow it; the name has to
    // appear unchanged.
    QTest::newRow("ampersand in the path")
        << Failure::AmpersandInPath << QString() << QStringLiteral("1 / 1 — a&b.json") << 1;
    // "[*]" is Qt's placeholder for the modified mark in a window title and disappears from it
    // unless it is escaped.
    QTest::newRow("title mark in the name")
        << Failure::TitleMarkInName << QString() << QStringLiteral("1 / 1 — a[*].json") << 1;
    QTest::newRow("markup in the name")
        << Failure::MarkupInName << QString() << QStringLiteral("1 / 1 — <i>x&amp;.json") << 1;
    QTest::newRow("directory named like a file opens as a folder")
        << Failure::DirectoryNamedLikeFile
        << QStringLiteral("No supported files found in %1/x.json")
        << QStringLiteral("No file loaded") << 0;
    QTest::newRow("directory named like a file is not listed")
        << Failure::DirectoryLikeFileBesideFile << QString() << QStringLiteral("1 / 1 — a.json")
        << 1;
    // A link that leads back to itself never reaches a file, so it counts as not found.
    QTest::newRow("symlink loop opened")
        << Failure::SymlinkLoop << QStringLiteral("File not found: %1/loop.json")
        << QStringLiteral("No file loaded") << 0;
    QTest::newRow("symlink loop in the folder is not listed")
        << Failure::SymlinkLoopBesideFile << QString() << QStringLiteral("1 / 1 — a.json") << 1;
    // Reading a pipe nobody writes to would block, so it has to be refused before it is opened.
    QTest::newRow("named pipe with a supported suffix is not read")
        << Failure::NamedPipe << QStringLiteral("Unsupported file type: %1/pipe.json")
        << QStringLiteral("No file loaded") << 0;
    QTest::newRow("named pipe in the folder is not listed")
        << Failure::NamedPipeBesideFile << QString() << QStringLiteral("1 / 1 — a.json") << 1;
    QTest::newRow("adapter not loaded")
        << Failure::AdapterNotLoaded << QStringLiteral("Failed to parse a.json: ")
        << QStringLiteral("1 / 1 — a.json") << 0;
}

void TestMainWindowNavigation::failuresAreReportedAndLeaveWindowUsable()
{
    QFETCH(Failure, failure);
    QFETCH(QString, messageStart);
    QFETCH(QString, expectedPosition);
    QFETCH(int, topLevelRows);

    // The name given for the missing adapter is never written, so loading the library fails and
    // the window must still come up.
    openWindow(failure == Failure::AdapterNotLoaded ? dir->filePath("missing-adapter.so")
                                                    : QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    switch (failure) {
    case Failure::AllFilesFail:
        write("1.json", "{ broken");
        write("2.json", "[1, 2");
        window->openPath(dir->path());
        // Checked before the step, because the second failure replaces this message. The key press
        // below shows that browsing goes on from a file that failed.
        QVERIFY2(statusText().startsWith(QStringLiteral("Failed to parse 1.json: ")),
            qPrintable(statusText()));
        QCOMPARE(positionText(), QStringLiteral("1 / 2 — 1.json"));
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_PageDown);
        break;
    case Failure::DeletedAfterScan:
        write("1.json", R"({"k": 1})");
        write("2.json", R"({"k": 2})");
        window->openPath(dir->path());
        // Removed after the folder was listed and before it is stepped to.
        QVERIFY(QFile::remove(dir->filePath("2.json")));
        action("nextFileAction")->trigger();
        break;
    case Failure::NotFound:
        window->openPath(dir->filePath("gone.json"));
        break;
    case Failure::UnsupportedFile:
        window->openPath(write("notes.txt", "{}"));
        break;
    case Failure::NoSupportedFiles:
        // The folder is not empty; it just holds nothing with a supported suffix.
        write("empty/readme.txt", "nothing to show");
        window->openPath(dir->filePath("empty"));
        break;
    case Failure::VanishesBetweenPageDowns:
        write("1.json", R"({"k": 1})");
        write("2.json", R"({"k": 2})");
        write("3.json", R"({"k": 3})");
        window->openPath(dir->path());
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_PageDown);
        QCOMPARE(positionText(), QStringLiteral("2 / 3 — 2.json"));
        QVERIFY(QFile::remove(dir->filePath("3.json")));
        // The second press goes to a file that was there when the first one was handled.
        QTest::keyClick(tree(), Qt::Key_PageDown);
        break;
    case Failure::UnreadableFolder:
    case Failure::FileInUnlistableFolder: {
        const QString locked = dir->filePath("locked");
        // Written while the folder is still accessible; the permissions are taken away afterwards.
        write("locked/a.json", R"({"k": 1})");
        // Listing is refused; passing through is allowed only for the named file.
        const QFileDevice::Permissions kLocked = failure == Failure::UnreadableFolder
            ? QFileDevice::WriteOwner
            : QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                | QFileDevice::ExeOther;
        // QTemporaryDir makes its folder accessible to the owner alone. It is opened to everyone
        // here so that "locked" is the one that refuses, whichever user the access below acts as.
        QVERIFY(QFile::setPermissions(dir->path(),
            QFile::permissions(dir->path()) | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                | QFileDevice::ReadOther | QFileDevice::ExeOther));
        QVERIFY(QFile::setPermissions(locked, kLocked));
        {
            // Limited to this block, so the reduced access covers opening the path and nothing
            // else; restoring the permissions below is outside it.
            const OrdinaryFileAccess access;
            // The superuser is not bound by permission bits, so without ordinary access the folder
            // would be readable and the case would prove nothing.
            if (!access.isEffective())
                QSKIP("cannot take an ordinary user's file access");
            window->openPath(
                failure == Failure::UnreadableFolder ? locked : dir->filePath("locked/a.json"));
        }
        // Without read and execute permission the folder could not be emptied when the temporary
        // folder is removed.
        QVERIFY(QFile::setPermissions(
            locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        break;
    }
    case Failure::WrongContentForSuffix:
        // JSON text under an image suffix: the suffix chooses how the file is read, and that
        // reader has to reject it.
        window->openPath(write("fake.png", R"({"k": 1})"));
        break;
    case Failure::AmpersandInPath:
        window->openPath(write("a&b.json", R"({"k": 1})"));
        break;
    case Failure::TitleMarkInName:
        window->openPath(write("a[*].json", R"({"k": 1})"));
        break;
    case Failure::MarkupInName: {
        window->openPath(write("<i>x&amp;.json", R"({"k": 1})"));
        // Shown as written: a label reading it as rich text would be narrower.
        const auto *label = window->findChild<QLabel *>("positionLabel");
        // Rich text would drop the tag and turn "&amp;" into "&", which needs less room than the
        // text as written.
        QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(label->text()));
        break;
    }
    case Failure::DirectoryNamedLikeFile:
        QVERIFY(QDir().mkpath(dir->filePath("x.json")));
        // The trailing slash belongs to the case: the path ends in a supported suffix but is a
        // folder, and must be treated as one.
        window->openPath(dir->filePath("x.json/"));
        break;
    case Failure::DirectoryLikeFileBesideFile:
        QVERIFY(QDir().mkpath(dir->filePath("x.json")));
        // Only a.json may be counted; with the directory in the list the label would say 1 / 2.
        window->openPath(write("a.json", R"({"k": 1})"));
        break;
    case Failure::SymlinkLoop:
        // The link points to its own name, which makes the shortest possible loop.
        QVERIFY(QFile::link(dir->filePath("loop.json"), dir->filePath("loop.json")));
        window->openPath(dir->filePath("loop.json"));
        break;
    case Failure::SymlinkLoopBesideFile:
        QVERIFY(QFile::link(dir->filePath("loop.json"), dir->filePath("loop.json")));
        write("a.json", R"({"k": 1})");
        window->openPath(dir->path());
        break;
    case Failure::NamedPipe:
        // Nothing ever opens the other end, so a window that tried to read the pipe would hang the
        // test.
        QVERIFY(mkfifo(QFile::encodeName(dir->filePath("pipe.json")).constData(), 0600) == 0);
        window->openPath(dir->filePath("pipe.json"));
        break;
    case Failure::NamedPipeBesideFile:
        QVERIFY(mkfifo(QFile::encodeName(dir->filePath("pipe.json")).constData(), 0600) == 0);
        // Listing the folder must pass over the pipe, so the label says 1 / 1.
        window->openPath(write("a.json", R"({"k": 1})"));
        break;
    case Failure::AdapterNotLoaded:
        window->openPath(write("a.json", R"({"k": 1})"));
        break;
    }

    // replace changes the fetched text in place; rows without "%1" come through as they are.
    const QString message = messageStart.replace(QLatin1String("%1"), dir->path());
    // Every text starts with an empty one, so rows that expect no message need this check of their
    // own.
    if (message.isEmpty())
        QVERIFY2(statusText().isEmpty(), qPrintable(statusText()));
    else
        QVERIFY2(statusText().startsWith(message), qPrintable(statusText()));
    // Without an adapter nothing can give a reason, so the message ends right after the colon and
    // space.
    if (failure == Failure::AdapterNotLoaded)
        QCOMPARE(statusText(), message);
    QCOMPARE(positionText(), expectedPosition);
    QCOMPARE(tree()->topLevelItemCount(), topLevelRows);
    const bool fileCurrent = expectedPosition != QLatin1String("No file loaded");
    // Reads the title of the native window, where Qt has already dealt with "[*]"; windowTitle()
    // would return the text as it was set. The file name is the part of the expected position
    // behind the dash.
    QCOMPARE(window->windowHandle()->title(),
        fileCurrent ? QStringLiteral("%1 — vexadict").arg(expectedPosition.section(" — ", 1))
                    : QStringLiteral("vexadict"));
    // Compares two conditions: the detail panel is empty exactly when the tree has no rows, so
    // nothing of a failed file is left in it.
    QVERIFY(window->findChild<QPlainTextEdit *>("detailPanel")->toPlainText().isEmpty()
        == (topLevelRows == 0));

    // Still usable: a good file opens afterwards.
    window->openPath(write("good/ok.json", R"({"fine": 1})"));
    // ok.json lies alone in a new folder, so the old list must be gone for the label to say 1 / 1.
    QCOMPARE(positionText(), QStringLiteral("1 / 1 — ok.json"));
    // Without an adapter even a good file shows no rows; there only the position can be checked.
    if (failure != Failure::AdapterNotLoaded)
        QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("fine"));
}

QTEST_MAIN(TestMainWindowNavigation)
#include "tst_mainwindownavigation.moc"
