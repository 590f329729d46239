/*
 * Opens the window on a small fixture document, puts nodes and a picture into the preview, runs a
 * save or export command and compares prompts, status text, adapter calls and the files left on
 * disk. A fresh temporary directory, adapter control and window are made before each test row and
 * dropped after it. A test that needs the older adapter has to open its window again before it
 * fills the preview, sets a refusal or installs prompt answers, because reopening replaces the
 * objects that hold those settings. Saves run inside the command call, so tests that act during
 * one do it from the progress bar's signal.
 */
#include "FixtureControl.h"
#include "ImagePreviewWidget.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <memory>

// The preview's context menu and the commands behind it: native saves through the fixture
// adapter, which writes a record of what it was asked to save, and the export of the rendered
// picture. File names are answered through the window's prompt instead of a file dialog.
class TestMainWindowSaving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menuEntries_data();
    void menuEntries();
    void nativeFilter_data();
    void nativeFilter();
    void saveOne_data();
    void saveOne();
    void saveAll_data();
    void saveAll();
    void saveEach_data();
    void saveEach();
    void exportPicture_data();
    void exportPicture();
    void exportWithoutRasterAsksNothing();
    void failedExportKeepsTheOldFile_data();
    void failedExportKeepsTheOldFile();
    void exportToAPipeIsRefused();
    void rightClickOpensMenu();
    void selectedRowsReachMenu_data();
    void selectedRowsReachMenu();
    void cancelDuringSave_data();
    void cancelDuringSave();
    void loadWaitsForTheSave();
    void cancelOnlyWhereTheAdapterCanStop_data();
    void cancelOnlyWhereTheAdapterCanStop();

private:
    // One recorded call of the file name prompt. Tests compare these fields to learn what the
    // window would have asked the user, and the length of the list to learn how often it asked.
    struct Prompt
    {
        QString caption;
        QString startName;
        QString filter;
    };

    // A fresh window on the given adapter library with the test document open.
    void openWindow(const QString &library);
    // Needs an open document, since the labels are looked up in its tree. The selection is
    // bypassed: the preview gets exactly the nodes and raster named, even pairs that no selection
    // would give.
    void show(const QStringList &labels, const QString &raster);
    // Runs whenever the save's progress bar moves while a save runs.
    void onSaveProgress(const std::function<void(int value)> &step);
    // The prompt answers with the given names in turn, then cancels; it records every call.
    void answerPrompts(const QStringList &answers);
    QString answerPath(const QString &name) const
    {
        // An empty name has to stay an empty string, because the prompt uses that to say it was
        // cancelled. Joining it to the directory would give the directory's own path, which reads
        // as an answer.
        return name.isEmpty() ? QString() : dir->filePath(name);
    }
    QString statusText() const { return window->statusBar()->currentMessage(); }

    // The order of these members matters on destruction, which runs from the last to the first:
    // the window goes before the directory and the adapter control, as it does in cleanup().
    std::unique_ptr<FixtureControl> fixture;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainWindow> window;
    QList<Prompt> prompts;
};

namespace {

// The two colours differ in each channel, so a single pixel of an exported picture tells whether
// it came from the image or from the overlay drawn on it.
const QColor kImageColor(200, 30, 30);
const QColor kRegionColor(20, 40, 220);

QJsonObject iconic(const QString &label, const QString &cls, const QJsonObject &object)
{
    return QJsonObject{{"label", label}, {"class", cls}, {"objects", QJsonArray{object}}};
}

QJsonObject region(const QString &label, int row)
{
    // The row keeps the three regions of the document apart; the rest of the run is the same for
    // each.
    return iconic(label, "region", {{"region", QJsonArray{QJsonArray{row, 0, 3}}}});
}

// The tree written to disk for each window. Tests find nodes by label among the direct children of
// the root, so labels must stay unique there. "count" holds a plain value and no object, which
// gives the case where nothing can be saved. "frames" holds five objects in one node, so a save of
// it has five steps to count, and six together with a single region.
QJsonObject document()
{
    const QJsonObject image{{"image",
        QJsonObject{{"width", 4}, {"height", 3}, {"format", "gray"}, {"fill", QJsonArray{7}}}}};
    const QJsonArray points{QJsonArray{0, 0}, QJsonArray{2, 3}};
    const QJsonObject parallel{{"parallel", QJsonObject{{"first", points}, {"second", points}}}};
    return QJsonObject{{"label", "root"}, {"kind", "container"},
        {"children",
            QJsonArray{iconic("img", "image", image),
                iconic("cont", "xld_cont", {{"contour", points}}),
                iconic("poly", "xld_poly", {{"polygon", points}}),
                iconic("par", "xld_parallel", parallel), region("regA", 0), region("regB", 1),
                region("regC", 2), QJsonObject{{"label", "count"}, {"values", QJsonArray{3}}},
                QJsonObject{{"label", "frames"}, {"class", "image"},
                    {"objects", QJsonArray{image, image, image, image, image}}}}}};
}

QImage redImage()
{
    // The same size as the canvas used for "canvas", so one set of pixel positions serves both
    // kinds of raster.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(kImageColor);
    return image;
}

OverlayRegion blueRun()
{
    // One run in row 1 from column 1 to column 2, both ends included: pixels (1,1) and (2,1) take
    // the region colour, while (0,1) and (3,1) keep the background.
    OverlayRegion run;
    run.rows = {1};
    run.columnStarts = {1};
    run.columnEnds = {2};
    run.color = kRegionColor;
    return run;
}

// The fixture copy of the older contract, whose saves cannot be followed or cancelled.
QString olderAdapter()
{
    return QStringLiteral(VEXADICT_FIXTURE_WITHOUT_SAVE_PROGRESS);
}

// Calls a function when a widget is shown.
class ShowWatcher : public QObject
{
public:
    // The callback runs inside the show event, before the widget handles it, so it sees the state
    // the window had set up by then. No Q_OBJECT is needed, as the class only overrides a virtual
    // method.
    ShowWatcher(QWidget *widget, std::function<void()> shown) : shown(std::move(shown))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            shown();
        // Returning true would swallow the event and keep it from the watched widget.
        return false;
    }

private:
    std::function<void()> shown;
};

QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << action->text();
    return texts;
}

} // namespace

void TestMainWindowSaving::initTestCase()
{
    // Runs once, ahead of the first init(), so the settings are isolated before a window is built.
    windowtest::isolateSettings();
}

void TestMainWindowSaving::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Tests of the older adapter open a second window over this one.
    openWindow(FixtureControl::libraryPath());
}

void TestMainWindowSaving::openWindow(const QString &library)
{
    // The old window must be gone before the adapter control is replaced. When a test opens a
    // second window, the assignment below destroys the first control, and the window that ran on
    // that adapter must not outlive it.
    window.reset();
    fixture = std::make_unique<FixtureControl>(library);
    QVERIFY(fixture->isOpen());
    // The base name "doc" comes back in the names the prompts suggest, such as doc_img.hobj for
    // one node and doc.hobj for a combined save.
    const QString path = dir->filePath(QStringLiteral("doc.hdict"));
    QVERIFY(FixtureControl::writeFixture(path, document()));
    window = std::make_unique<MainWindow>(library);
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->openPath(path);
    // Checked without waiting: openPath() has to have the document loaded by the time it returns,
    // and show() relies on that.
    QVERIFY(window->documentRoot);
    // Opening may leave a message behind. With the bar cleared, an empty status after a command
    // means that the command itself said nothing.
    window->statusBar()->clearMessage();
    // The answers are picked by the number of prompts recorded so far, so a new window has to
    // start from none.
    prompts.clear();
}

void TestMainWindowSaving::cleanup()
{
    // The window goes first, while the directory with its open document and the adapter control
    // still exist.
    window.reset();
    dir.reset();
    fixture.reset();
}

// previewNodes as the selection would leave them, and the preview holding raster "image",
// "canvas", "message" or nothing ("empty").
void TestMainWindowSaving::show(const QStringList &labels, const QString &raster)
{
    // The nodes are kept in the order of the labels, not of the tree, and a combined save is
    // expected to keep that order. They are plain pointers into the document, so they hold only
    // until it is reloaded or the window is replaced.
    window->previewNodes.clear();
    for (const QString &label : labels) {
        const DictNode *found = nullptr;
        for (const auto &child : window->documentRoot->children) {
            if (child->label == label)
                found = child.get();
        }
        // An unknown label ends the helper with a failure that names the label, so a misspelt row
        // does not turn into a test of an empty selection.
        QVERIFY2(found, qPrintable(label));
        window->previewNodes.push_back(found);
    }
    ImagePreviewWidget *preview = window->imagePreview;
    if (raster == QLatin1String("image")) {
        preview->setImage(redImage(), false);
        // The overlay is given after the image or canvas, so that the preview holds both layers
        // for the export to draw together.
        preview->setOverlays({blueRun()}, {});
    } else if (raster == QLatin1String("canvas")) {
        preview->setSyntheticCanvas(QSize(4, 3));
        preview->setOverlays({blueRun()}, {});
    } else if (raster == QLatin1String("message")) {
        preview->setMessage(QStringLiteral("Cannot show this"));
    } else {
        preview->clear();
    }
}

void TestMainWindowSaving::onSaveProgress(const std::function<void(int value)> &step)
{
    // The step runs inside the signal, while the save command has not yet returned, which is where
    // a test can look at the window or press Cancel. The bar belongs to the current window, so the
    // connection has to be made after openWindow(). The step sees each change of the value and
    // must pick out the one it wants itself.
    connect(window->loadProgressBar, &QProgressBar::valueChanged, this, step);
}

void TestMainWindowSaving::answerPrompts(const QStringList &answers)
{
    // The answers are copied into the function, since it is called after this helper has returned.
    // The last parameter is left untouched.
    window->saveFileNamePrompt = [this, answers](const QString &caption, const QString &startName,
                                     const QString &filter, QString *) {
        // The index is taken before the call is recorded, so the first call gets answer 0. With
        // the answers a.hobj, empty and c.hobj, the calls return a path, a cancel and a path; a
        // fourth call would cancel as well.
        const int index = prompts.size();
        prompts.append({caption, startName, filter});
        return index < answers.size() ? answerPath(answers.at(index)) : QString();
    };
}

void TestMainWindowSaving::menuEntries_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("raster");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("captions");

    const QString one = QStringLiteral("Save as... (HALCON native)");
    const QString all = QStringLiteral("Save All as... (single .hobj)");
    const QString each = QStringLiteral("Save Each As... (one file per object)");
    const QString exportEntry = QStringLiteral("Export as...");
    const QString native = QStringLiteral("Save as (HALCON native)");
    const QString exportCaption = QStringLiteral("Export as");

    QTest::newRow("one image node")
        << QStringList{"img"} << "image" << QStringList{one, exportEntry}
        << QStringList{native, exportCaption};
    QTest::newRow("one contour node")
        << QStringList{"cont"} << "canvas" << QStringList{one, exportEntry}
        << QStringList{native, exportCaption};
    // Three entries but four captions: saving each object asks once for every node, here for regA
    // and then regB.
    QTest::newRow("two region nodes")
        << QStringList{"regA", "regB"} << "canvas" << QStringList{all, each, exportEntry}
        << QStringList{"Save All as (single .hobj)", "Save \"regA\" as...", "Save \"regB\" as...",
               exportCaption};
    QTest::newRow("path image") << QStringList{} << "image" << QStringList{exportEntry}
                                << QStringList{exportCaption};
    QTest::newRow("message") << QStringList{} << "message" << QStringList{} << QStringList{};
    // A node alone is not enough for a menu. With a message in place of a picture none is made, so
    // the native save is not offered either.
    QTest::newRow("message with a node")
        << QStringList{"img"} << "message" << QStringList{} << QStringList{};
    QTest::newRow("empty") << QStringList{} << "empty" << QStringList{} << QStringList{};
}

// Each entry also reaches its own command: triggering it asks with that command's caption.
void TestMainWindowSaving::menuEntries()
{
    QFETCH(QStringList, labels);
    QFETCH(QString, raster);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, captions);
    show(labels, raster);
    // With no answers every prompt is cancelled, so triggering all the entries writes no file and
    // still shows which command each one reached.
    answerPrompts({});

    // The menu also has the window as its parent. Deleting it here takes it out of the window's
    // children, so it is not deleted a second time with the window.
    const std::unique_ptr<QMenu> menu(window->createImageContextMenu());
    // Where no entry is expected there must be no menu at all; an empty one would fail here.
    QCOMPARE(menu != nullptr, !entries.isEmpty());
    if (!menu)
        return;
    QCOMPARE(menu->parent(), window.get());
    QCOMPARE(actionTexts(menu.get()), entries);
    for (QAction *action : menu->actions())
        action->trigger();
    QStringList asked;
    for (const Prompt &prompt : prompts)
        asked << prompt.caption;
    QCOMPARE(asked, captions);
}

void TestMainWindowSaving::nativeFilter_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("filter");

    const QString hobj = QStringLiteral("HALCON Object (*.hobj)");
    const QString dxf = QStringLiteral("HALCON Object (*.hobj);;DXF (*.dxf)");
    // The extra formats are offered for the image alone, and DXF for the contour and the polygon.
    // The parallel node gets just the native format, although its fixture data is made of the same
    // points.
    QTest::newRow("image") << "img"
                           << "HALCON Object (*.hobj);;TIFF Image (*.tiff);;PNG Image (*.png);;"
                              "JPEG Image (*.jpg);;BMP Image (*.bmp)";
    QTest::newRow("contour") << "cont" << dxf;
    QTest::newRow("polygon") << "poly" << dxf;
    QTest::newRow("region") << "regA" << hobj;
    QTest::newRow("parallel") << "par" << hobj;
}

void TestMainWindowSaving::nativeFilter()
{
    QFETCH(QString, label);
    QFETCH(QString, filter);
    show({label}, QStringLiteral("canvas"));
    answerPrompts({});

    window->onImageSaveAsNative();
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts.at(0).caption, QStringLiteral("Save as (HALCON native)"));
    // In the open file's folder, after the file and the node, with the filter's first suffix.
    QCOMPARE(prompts.at(0).startName, dir->filePath(QStringLiteral("doc_%1.hobj").arg(label)));
    QCOMPARE(prompts.at(0).filter, filter);
    // A cancelled prompt must leave no message, neither of success nor of failure.
    QCOMPARE(statusText(), QString());
}

void TestMainWindowSaving::saveOne_data()
{
    QTest::addColumn<bool>("older");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("status");

    // Each through the call with progress, and through the older call of an adapter without it.
    for (const bool older : {false, true}) {
        const char *adapter = older ? " (older adapter)" : "";
        QTest::addRow("image to hobj%s", adapter) << older << "img"
                                                  << "out.hobj" << QString() << "Saved out.hobj";
        QTest::addRow("contour to dxf%s", adapter) << older << "cont"
                                                   << "out.dxf" << QString() << "Saved out.dxf";
        QTest::addRow("refused%s", adapter) << older << "img"
                                            << "out.hobj"
                                            << "disk full"
                                            << "Failed to save: disk full";
        // The %1 stands for the full path, which is not known yet: Qt Test runs the data function
        // before init() makes the temporary directory. The folder "missing" is never created, so
        // the write fails in the adapter and not in the prompt.
        QTest::addRow("unwritable%s", adapter)
            << older << "img"
            << "missing/out.hobj" << QString() << "Failed to save: cannot write %1";
        QTest::addRow("cancelled%s", adapter)
            << older << "img" << QString() << QString() << QString();
    }
}

void TestMainWindowSaving::saveOne()
{
    QFETCH(bool, older);
    QFETCH(QString, label);
    QFETCH(QString, answer);
    QFETCH(QString, refusal);
    QFETCH(QString, status);
    // This has to come first. It replaces the window, the adapter control and the recorded
    // prompts, so anything set up earlier would be lost.
    if (older)
        openWindow(olderAdapter());
    // Gives, for example, "Failed to save: cannot write" followed by the temporary directory and
    // missing/out.hobj.
    if (status.contains(QLatin1String("%1")))
        status = status.arg(answerPath(answer));
    show({label}, QStringLiteral("image"));
    if (!refusal.isEmpty())
        fixture->refuse("save", refusal);
    answerPrompts({answer});

    window->onImageSaveAsNative();
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(statusText(), status);
    // The text is the common start of both function names, so one query finds the call whichever
    // adapter is in use, and a second call through the other function would be counted too.
    const QStringList calls = fixture->calls(QStringLiteral("vx_save_object"));
    if (answer.isEmpty()) {
        QVERIFY(calls.isEmpty());
        return;
    }
    QCOMPARE(calls.size(), 1);
    // The space at the end closes the name, so a longer function name with the same start does not
    // match. The newer adapter saves even a single node through the call for several objects.
    const QString function = older ? QStringLiteral("vx_save_object_as ")
                                   : QStringLiteral("vx_save_objects_as_with_progress ");
    QVERIFY2(calls.at(0).startsWith(function), qPrintable(calls.at(0)));
    // The path is matched between a space and the arrow before the result, so a longer path that
    // merely contains this one is not accepted.
    QVERIFY2(calls.at(0).contains(QLatin1Char(' ') + answerPath(answer) + QLatin1String(" -> ")),
        qPrintable(calls.at(0)));
    const QJsonObject record = FixtureControl::readSaveRecord(answerPath(answer));
    // A missing record has no labels and reads as an empty array, so the same comparison proves
    // that the refused and unwritable rows left no saved object.
    QCOMPARE(record.value("labels").toArray(),
        status.startsWith(QLatin1String("Saved")) ? QJsonArray{label} : QJsonArray{});
    QVERIFY(!window->loadPanel->isVisible());
}

void TestMainWindowSaving::saveAll_data()
{
    QTest::addColumn<bool>("older");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("status");

    for (const bool older : {false, true}) {
        const char *adapter = older ? " (older adapter)" : "";
        QTest::addRow("two regions%s", adapter)
            << older << QStringList{"regA", "regB"} << "all.hobj" << QString()
            << "Saved 2 objects to all.hobj";
        // In the tree the order is cont, regA, regC. Asking for regC, cont, regA shows that the
        // file follows the preview's order and that mixed classes go into one file.
        QTest::addRow("three of mixed classes in order%s", adapter)
            << older << QStringList{"regC", "cont", "regA"} << "all.hobj" << QString()
            << "Saved 3 objects to all.hobj";
        QTest::addRow("refused%s", adapter) << older << QStringList{"regA", "regB"} << "all.hobj"
                                            << "disk full"
                                            << "Failed to save: disk full";
        QTest::addRow("cancelled%s", adapter)
            << older << QStringList{"regA", "regB"} << QString() << QString() << QString();
    }
}

void TestMainWindowSaving::saveAll()
{
    QFETCH(bool, older);
    QFETCH(QStringList, labels);
    QFETCH(QString, answer);
    QFETCH(QString, refusal);
    QFETCH(QString, status);
    if (older)
        openWindow(olderAdapter());
    show(labels, QStringLiteral("canvas"));
    if (!refusal.isEmpty())
        fixture->refuse("save", refusal);
    answerPrompts({answer});

    window->onImageSaveAllAsHobj();
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts.at(0).caption, QStringLiteral("Save All as (single .hobj)"));
    QCOMPARE(prompts.at(0).startName, dir->filePath(QStringLiteral("doc.hobj")));
    QCOMPARE(prompts.at(0).filter, QStringLiteral("HALCON Object (*.hobj)"));
    QCOMPARE(statusText(), status);
    // Both adapters' functions for several objects start with this text. Exactly one call is
    // wanted, because the nodes have to go into one file together and not one after another.
    QCOMPARE(fixture->calls(QStringLiteral("vx_save_objects_as")).size(), answer.isEmpty() ? 0 : 1);
    if (answer.isEmpty())
        return;
    const QJsonObject record = FixtureControl::readSaveRecord(answerPath(answer));
    if (refusal.isEmpty()) {
        // The call count cannot tell the two functions apart, so the name is read from the record.
        QCOMPARE(record.value("function").toString(),
            older ? QStringLiteral("vx_save_objects_as")
                  : QStringLiteral("vx_save_objects_as_with_progress"));
        QCOMPARE(record.value("labels").toArray(), QJsonArray::fromStringList(labels));
    } else {
        QVERIFY(record.isEmpty());
    }
}

void TestMainWindowSaving::saveEach_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("written");

    // Cancelling one prompt skips that object and goes on to the next: a.hobj and c.hobj are
    // written, and the status counts 2 of 3.
    QTest::newRow("second cancelled") << QStringList{"a.hobj", QString(), "c.hobj"} << QString()
                                      << "Saved 2 of 3 objects" << QStringList{"a.hobj", "c.hobj"};
    QTest::newRow("all saved") << QStringList{"a.hobj", "b.hobj", "c.hobj"} << QString()
                               << "Saved 3 of 3 objects"
                               << QStringList{"a.hobj", "b.hobj", "c.hobj"};
    QTest::newRow("all refused") << QStringList{"a.hobj", "b.hobj", "c.hobj"} << "disk full"
                                 << "Saved 0 of 3 objects" << QStringList{};
    QTest::newRow("all cancelled")
        << QStringList{} << QString() << "Saved 0 of 3 objects" << QStringList{};
}

void TestMainWindowSaving::saveEach()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, refusal);
    QFETCH(QString, status);
    QFETCH(QStringList, written);
    // The contour stands between two regions so that a filter or start name carried over from the
    // previous object would show.
    const QStringList labels{"regA", "cont", "regC"};
    show(labels, QStringLiteral("canvas"));
    if (!refusal.isEmpty())
        fixture->refuse("save", refusal);
    answerPrompts(answers);

    window->onImageSaveEachAs();
    // Three prompts in every row: neither a cancel nor a refused save ends the round early.
    QCOMPARE(prompts.size(), 3);
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(prompts.at(i).caption, QStringLiteral("Save \"%1\" as...").arg(labels.at(i)));
        QCOMPARE(prompts.at(i).startName,
            dir->filePath(QStringLiteral("doc_%1.hobj").arg(labels.at(i))));
    }
    QCOMPARE(prompts.at(1).filter, QStringLiteral("HALCON Object (*.hobj);;DXF (*.dxf)"));
    QCOMPARE(prompts.at(2).filter, QStringLiteral("HALCON Object (*.hobj)"));
    QCOMPARE(statusText(), status);
    const QStringList names{"a.hobj", "b.hobj", "c.hobj"};
    for (int i = 0; i < names.size(); ++i) {
        const QJsonObject record = FixtureControl::readSaveRecord(answerPath(names.at(i)));
        // Name i belongs to label i, so this also shows that a skipped object does not shift the
        // later ones: c.hobj must hold regC, not cont.
        QCOMPARE(record.value("labels").toArray(),
            written.contains(names.at(i)) ? QJsonArray{labels.at(i)} : QJsonArray{});
    }
}

void TestMainWindowSaving::exportPicture_data()
{
    QTest::addColumn<QString>("raster");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("background");

    QTest::newRow("image to png") << "image"
                                  << "out.png"
                                  << "Exported out.png" << kImageColor;
    QTest::newRow("image to bmp") << "image"
                                  << "out.bmp"
                                  << "Exported out.bmp" << kImageColor;
    // The canvas has no picture of its own, so the pixels outside the region must be written fully
    // transparent.
    QTest::newRow("canvas to png") << "canvas"
                                   << "out.png"
                                   << "Exported out.png" << QColor(Qt::transparent);
    // An invalid colour marks the rows that must leave no readable picture. Transparent is a valid
    // colour, so the canvas row is not one of them.
    QTest::newRow("unknown suffix")
        << "image"
        << "out.xyz"
        << "Failed to export out.xyz: pictures cannot be written as .xyz" << QColor();
    QTest::newRow("unwritable") << "image"
                                << "missing/out.png"
                                << "Failed to export out.png: No such file or directory"
                                << QColor();
    QTest::newRow("cancelled") << "image" << QString() << QString() << QColor();
}

void TestMainWindowSaving::exportPicture()
{
    QFETCH(QString, raster);
    QFETCH(QString, answer);
    QFETCH(QString, status);
    QFETCH(QColor, background);
    show({"img"}, raster);
    // The zoom changes the view only: the file must still be 4 by 3 pixels, not 12 by 9.
    window->imagePreview->setZoomFactor(3.0);
    answerPrompts({answer});

    window->onImageExportAsQt();
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts.at(0).caption, QStringLiteral("Export as"));
    QCOMPARE(prompts.at(0).startName, dir->filePath(QStringLiteral("doc_img.png")));
    QCOMPARE(prompts.at(0).filter,
        QStringLiteral("PNG Image (*.png);;JPEG Image (*.jpg);;BMP Image (*.bmp)"));
    QCOMPARE(statusText(), status);
    if (answer.isEmpty())
        return;
    const QImage written(answerPath(answer));
    QCOMPARE(written.isNull(), !background.isValid());
    if (written.isNull())
        return;
    QCOMPARE(written.size(), QSize(4, 3));
    // The points lie in each of the three rows, and (3,1) is the pixel just past the end of the
    // run, which catches an overlay drawn one column too wide. Exact values, alpha included, can
    // be compared because PNG and BMP keep them; JPEG would not.
    for (const QPoint &point : {QPoint(0, 0), QPoint(3, 1), QPoint(2, 2)})
        QCOMPARE(written.pixelColor(point).rgba(), background.rgba());
    QCOMPARE(written.pixelColor(1, 1).rgba(), kRegionColor.rgba());
    QCOMPARE(written.pixelColor(2, 1).rgba(), kRegionColor.rgba());
}

void TestMainWindowSaving::exportWithoutRasterAsksNothing()
{
    show({}, QStringLiteral("message"));
    // An answer is ready although no prompt is expected, so that a command which did ask would go
    // on to write a file and fail the last check as well.
    answerPrompts({QStringLiteral("out.png")});

    window->onImageExportAsQt();
    QVERIFY(prompts.isEmpty());
    QCOMPARE(statusText(), QString());
    QVERIFY(!QFileInfo::exists(answerPath(QStringLiteral("out.png"))));
}

void TestMainWindowSaving::failedExportKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("answer");

    QTest::newRow("png") << "out.png";
    QTest::newRow("bmp") << "out.bmp";
    QTest::newRow("jpeg") << "out.jpg";
}

void TestMainWindowSaving::failedExportKeepsTheOldFile()
{
    // A cap on the size of written files, as a full disk would set; past it a write fails
    // with EFBIG instead of raising SIGXFSZ.
    QFETCH(QString, answer);
    show({"img"}, QStringLiteral("image"));
    window->imagePreview->setZoomFactor(3.0);
    answerPrompts({answer});
    // 16 bytes repeated 8 times make 128, well over the cap of 32, so the old content cannot be
    // mistaken for what a capped write could leave.
    const QByteArray old = QByteArray("the old picture\n").repeated(8);
    {
        QFile file(answerPath(answer));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
    }
    struct rlimit previous
    {
    };
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards. 32 bytes are too few for a picture: a PNG needs 33 for its signature and
    // header chunk, and the headers of a BMP take 54.
    struct rlimit limit = previous;
    limit.rlim_cur = 32;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The limit holds for the whole process, so the export is the only thing run under it. Both
    // settings are put back before the checks, since a failing check returns at once and would
    // leave them in force for later tests.
    window->onImageExportAsQt();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(statusText(), QStringLiteral("Failed to export %1: File too large").arg(answer));
    QFile file(answerPath(answer));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    // Hidden files are listed too, so a temporary file left beside the target under a name
    // starting with "out" would be found.
    QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("out*")}, QDir::Files | QDir::Hidden),
        QStringList{answer});
}

void TestMainWindowSaving::exportToAPipeIsRefused()
{
    // Opening a pipe for writing would wait for a reader that never comes.
    show({"img"}, QStringLiteral("image"));
    answerPrompts({QStringLiteral("pipe.png")});
    const QString path = answerPath(QStringLiteral("pipe.png"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    window->onImageExportAsQt();
    QCOMPARE(statusText(), QStringLiteral("Failed to export pipe.png: not a regular file"));
    struct stat status
    {
    };
    // lstat() looks at the entry without opening it, so it cannot block on the pipe. The entry
    // must still be a pipe, which shows that the export did not put a regular file in its place.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
}

// The menu the preview's right click opens is run modally; it is read and closed from inside
// its own event loop.
void TestMainWindowSaving::rightClickOpensMenu()
{
    show({"img"}, QStringLiteral("image"));
    QStringList seen;
    QTimer poll;
    // With an interval of 0 the timer fires on each pass of whichever event loop is running,
    // including the menu's own. It does nothing until a popup is up, then reads it and closes it.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen = actionTexts(menu);
        menu->close();
    });
    poll.start(0);

    // Returns only once the menu has closed. If no menu opened, it returns at once, the list stays
    // empty and the comparison below fails.
    emit window->imagePreview->customContextMenuRequested(QPoint(20, 20));
    poll.stop();
    QCOMPARE(seen, (QStringList{"Save as... (HALCON native)", "Export as..."}));
    QVERIFY(!QApplication::activePopupWidget());
}

void TestMainWindowSaving::selectedRowsReachMenu_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("status"); // after the first entry, answered with "picked.hobj"

    QTest::newRow("image row") << QStringList{"img"}
                               << QStringList{"Save as... (HALCON native)", "Export as..."}
                               << "Saved picked.hobj";
    QTest::newRow("contour row") << QStringList{"cont"}
                                 << QStringList{"Save as... (HALCON native)", "Export as..."}
                                 << "Saved picked.hobj";
    QTest::newRow("two region rows") << QStringList{"regA", "regB"}
                                     << QStringList{"Save All as... (single .hobj)",
                                            "Save Each As... (one file per object)", "Export as..."}
                                     << "Saved 2 objects to picked.hobj";
    QTest::newRow("control row") << QStringList{"count"} << QStringList{} << QString();
}

// The same menu and commands when the preview was filled by selecting rows in the tree.
void TestMainWindowSaving::selectedRowsReachMenu()
{
    QFETCH(QStringList, selection);
    QFETCH(QStringList, entries);
    QFETCH(QString, status);
    QTreeWidget *tree = window->treeWidget;
    const auto row = [tree](const QString &label) {
        return tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    };
    // The first row replaces any earlier selection and the others are added to it, so the preview
    // is filled through the selection signals and not by show().
    tree->setCurrentItem(row(selection.first()), 0, QItemSelectionModel::ClearAndSelect);
    for (const QString &label : selection.mid(1))
        row(label)->setSelected(true);
    // Guards the setup: a row that could not be selected would otherwise look like a wrong menu.
    QCOMPARE(tree->selectedItems().size(), selection.size());
    answerPrompts({QStringLiteral("picked.hobj")});

    const std::unique_ptr<QMenu> menu(window->createImageContextMenu());
    QCOMPARE(menu != nullptr, !entries.isEmpty());
    if (!menu)
        return;
    QCOMPARE(actionTexts(menu.get()), entries);
    menu->actions().constFirst()->trigger();
    QCOMPARE(statusText(), status);
    const QJsonObject record
        = FixtureControl::readSaveRecord(answerPath(QStringLiteral("picked.hobj")));
    // The regions are selected from top to bottom, so the record must list them in that order.
    QCOMPARE(record.value("labels").toArray(), QJsonArray::fromStringList(selection));
}

void TestMainWindowSaving::cancelDuringSave_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("stall"); // the adapter holds the save after this many frames
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QString>("shown"); // the panel's text while the save is held
    QTest::addColumn<QString>("status");

    const QString kept = QStringLiteral("Saving out.hobj cancelled; the file is as it was");
    QTest::newRow("five frames, after two")
        << QStringList{"frames"} << 2 << true << "Saving out.hobj: 2 of 5" << kept;
    QTest::newRow("five frames to a new file, before the first")
        << QStringList{"frames"} << 0 << false << "Saving out.hobj: 0 of 5"
        << "Saving out.hobj cancelled; nothing was written";
    // The cancel comes when all six frames are counted but the save has not ended. It must still
    // count as cancelled and leave the old file in place.
    QTest::newRow("two nodes combined, after all six")
        << QStringList{"frames", "regA"} << 6 << true << "Saving out.hobj: 6 of 6" << kept;
}

// The save runs while the window waits: the panel shows the frames written and Cancel, the
// rest of the window takes no input, and Cancel ends the save with the old file intact.
void TestMainWindowSaving::cancelDuringSave()
{
    QFETCH(QStringList, labels);
    QFETCH(int, stall);
    QFETCH(bool, targetExists);
    QFETCH(QString, shown);
    QFETCH(QString, status);
    show(labels, QStringLiteral("canvas"));
    answerPrompts({QStringLiteral("out.hobj")});
    const QString target = answerPath(QStringLiteral("out.hobj"));
    const QByteArray old("the old objects\n");
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
    }
    // The adapter holds the save at this count, so the bar stays at a known value while Cancel is
    // pressed.
    fixture->setSaveStall(stall);
    // One label means "frames" with its five objects; the second label adds one region, which
    // makes six.
    const int total = labels.size() == 1 ? 5 : 6;
    QSignalSpy moved(window->loadProgressBar, &QProgressBar::valueChanged);
    QString seenText;
    bool inputTaken = false;
    onSaveProgress([&](int value) {
        // The bar can also pass through the wanted value while its range is not yet that of this
        // save, which matters most for a stall at 0, so the maximum is compared too. Once the text
        // has been read, the step does nothing more, and Cancel is pressed just once.
        if (value != stall || window->loadProgressBar->maximum() != total || !seenText.isEmpty())
            return;
        seenText = window->loadLabel->text();
        // Read before the click, because cancelling brings the window back to its normal state.
        inputTaken = !window->treeWidget->isEnabled() && !window->reloadFileAction->isEnabled()
            && !window->menuBar()->isEnabled() && window->loadCancelButton->isEnabled()
            && window->loadPanel->isVisible();
        QTest::mouseClick(window->loadCancelButton, Qt::LeftButton);
    });

    if (labels.size() == 1)
        window->onImageSaveAsNative();
    else
        window->onImageSaveAllAsHobj();
    QCOMPARE(seenText, shown);
    QVERIFY(inputTaken);
    // The last value shown is the one at which the save was held, so the bar did not move on after
    // the cancel.
    QCOMPARE(moved.last().at(0).toInt(), stall);
    QCOMPARE(statusText(), status);
    QCOMPARE(fixture->calls(QStringLiteral("vx_save_objects_as_with_progress")).size(), 1);
    // The adapter itself must have ended the call with -1, so it is not enough for the window to
    // report a cancel while the save runs to its end.
    QVERIFY(fixture->calls(QStringLiteral("vx_save_objects_as_with_progress"))
                .constFirst()
                .endsWith(QLatin1String(" -> -1")));
    QCOMPARE(QFileInfo::exists(target), targetExists);
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }
    // The window is as it was before the save.
    QVERIFY(!window->loadPanel->isVisible());
    QVERIFY(window->treeWidget->isEnabled());
    QVERIFY(window->reloadFileAction->isEnabled());
    QVERIFY(window->menuBar()->isEnabled());
}

// A load asked for during a save (here the reload that a change on disk would start) would
// use the reader the save is using; it runs once the save is over.
void TestMainWindowSaving::loadWaitsForTheSave()
{
    show({QStringLiteral("frames")}, QStringLiteral("canvas"));
    answerPrompts({QStringLiteral("out.hobj")});
    // The arrow calls the control's own reset() and does not drop the pointer. Opening the
    // document has already parsed it once, so the count of one parse below depends on starting
    // afresh here.
    fixture->reset();
    fixture->setSaveStall(1);
    bool asked = false;
    onSaveProgress([&](int value) {
        if (value != 1 || asked)
            return;
        asked = true;
        // Asked for while the save is held at one frame. The call must return without loading, so
        // that the next line can press Cancel and let the save end.
        window->reloadKeepingView(false);
        QTest::mouseClick(window->loadCancelButton, Qt::LeftButton);
    });

    window->onImageSaveAsNative();
    QVERIFY(asked);
    const QString saveLine = QStringLiteral("vx_save_objects_as_with_progress");
    // The postponed load starts from the event loop after the command has returned, hence the
    // waiting checks. The second one lets the reload finish before the calls are read.
    QTRY_COMPARE(fixture->calls(QStringLiteral("vx_reader_parse_file")).size(), 1);
    QTRY_VERIFY(window->documentRoot);
    const QStringList calls = fixture->calls();
    int saved = -1;
    int parsed = -1;
    for (int i = 0; i < calls.size(); ++i) {
        if (calls.at(i).startsWith(saveLine))
            saved = i;
        if (calls.at(i).startsWith(QLatin1String("vx_reader_parse_file")))
            parsed = i;
    }
    // -1 means that no such call was found. With a save found at 0 or later, the next check also
    // demands a parse, and one that comes after it.
    QVERIFY(saved >= 0);
    QVERIFY2(parsed > saved, qPrintable(calls.join(QLatin1Char('\n'))));
}

void TestMainWindowSaving::cancelOnlyWhereTheAdapterCanStop_data()
{
    QTest::addColumn<bool>("older");
    QTest::addColumn<bool>("cancelOffered");
    QTest::newRow("adapter with progress") << false << true;
    QTest::newRow("older adapter") << true << false;
}

// An adapter of the older contract cannot stop a save: the panel shows a busy bar and no
// Cancel to press.
void TestMainWindowSaving::cancelOnlyWhereTheAdapterCanStop()
{
    QFETCH(bool, older);
    QFETCH(bool, cancelOffered);
    if (older)
        openWindow(olderAdapter());
    show({QStringLiteral("frames")}, QStringLiteral("canvas"));
    answerPrompts({QStringLiteral("out.hobj")});
    int shows = 0;
    // Starts as the opposite of what is expected, so a panel that was never shown cannot pass by
    // chance.
    bool cancelEnabled = !cancelOffered;
    QString text;
    // Declared after the variables its callback refers to, so it is destroyed before them. The
    // save is not held here and may be over quickly; the show event catches the panel's state
    // however short its time on screen.
    const ShowWatcher watcher(window->loadPanel, [&] {
        ++shows;
        cancelEnabled = window->loadCancelButton->isEnabled();
        text = window->loadLabel->text();
    });

    window->onImageSaveAsNative();
    QCOMPARE(shows, 1);
    QCOMPARE(cancelEnabled, cancelOffered);
    // The text before the first frame is counted, the same for both adapters.
    QCOMPARE(text, QStringLiteral("Saving out.hobj..."));
    QCOMPARE(statusText(), QStringLiteral("Saved out.hobj"));
    QVERIFY(!window->loadPanel->isVisible());
    // The button is enabled again even after a save that could not be cancelled, so the older
    // adapter's state does not carry over to the next use of the panel.
    QVERIFY(window->loadCancelButton->isEnabled());
}

// The test class is declared in a source file and not in a header, so its generated meta-object
// code has to be included below, after the class. Without it the program would not link.
QTEST_MAIN(TestMainWindowSaving)
#include "tst_mainwindowsaving.moc"
