/*
 * Drives a shown MainWindow through Qt Test and checks what its preview ends up with for a given
 * tree selection. A test builds rows as JSON with the helper functions, open() writes them to a
 * temporary file and loads it, and select() picks rows by label, which makes the window refresh
 * its preview. Results are read from the window's own state, from the preview widget and from
 * pixels of a snapshot or screen grab. init() and cleanup() give every data row a new window and
 * new folders, while the fixture object is shared by the whole run and reset in between. Order
 * matters within a test: the reference canvas set by one selection decides the coordinates of the
 * overlays selected after it.
 */
#include "FixtureControl.h"
#include "ImagePreviewWidget.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"
#include "PreviewGeometry.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include <memory>

// What the preview shows for the tree selection: image bundles and stepping through them,
// path images, overlays of regions and XLD objects on an image or a synthetic canvas, and
// mixed bundles. Documents come from the fixture adapter, a real PNG from the open-format one.
class TestMainWindowPreview : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the tests. init() and cleanup() run around every data
    // row, so no window state carries over from one row to the next.
    void initTestCase();
    void init();
    void cleanup();
    // A slot ending in _data fills the table for the test of the same name. The columns declared
    // there must agree in name and type with the QFETCH lines of that test.
    void bundleStepping_data();
    void bundleStepping();
    void selectionStartsAtFirstObject_data();
    void selectionStartsAtFirstObject();
    void failedImageShowsNoPreview();
    void selectionIsDispatched_data();
    void selectionIsDispatched();
    void pathImage_data();
    void pathImage();
    void pathImageFollowsCheckBox();
    void pathImageLeavesReferenceCanvas();
    void realPngAsPathImage();
    void syntheticCanvas_data();
    void syntheticCanvas();
    void contentBoundsAreNeverDegenerate_data();
    void contentBoundsAreNeverDegenerate();
    void overlayColours_data();
    void overlayColours();
    void overlayIsDrawnOnScreen();
    void mixedBundle_data();
    void mixedBundle();
    void newDocumentForgetsReferenceCanvas();
    void decodingShowsWaitCursor_data();
    void decodingShowsWaitCursor();

private:
    // Replaces the current window, so a test can switch to another adapter after init() has
    // already opened one.
    void openWindow(const QString &adapter);
    void open(const QJsonArray &rows, const QString &name = QStringLiteral("doc.hdict"));
    // Gives null when no row has the label, so a mistyped label shows up as a null item in the
    // caller.
    QTreeWidgetItem *row(const QString &label) const;
    const DictNode *node(const QString &label) const
    {
        return MainWindow::nodeFromItem(row(label));
    }
    void select(const QString &labels);
    QStringList previewLabels() const;
    QStringList triedPathImages() const;
    // Leaves the preview in the reference state, so whatever a test reads from the widget
    // afterwards no longer comes from the window's own update.
    bool previewShows(
        void (*reference)(ImagePreviewWidget &, const QString &), const QString &text = QString());
    // Gives an empty string if the mouse move makes the preview emit nothing.
    QString pixelInfoAtCentre();
    QColor snapshotPixel(const QPoint &point) const;

    // Declared before the window, hence destroyed after it: members go in reverse order, and the
    // window may still use the adapter while it closes.
    FixtureControl fixture;
    std::unique_ptr<QTemporaryDir> dir;
    // A second folder, unrelated to the open document. pathImage() makes it the current folder to
    // tell the two places of lookup apart.
    std::unique_ptr<QTemporaryDir> elsewhere;
    // The folder the run started in, restored by cleanup() after a test has changed it.
    QString startFolder;
    std::unique_ptr<MainWindow> window;
};

namespace {

// Expected colours by position among the drawn overlays, starting at 0 and wrapping after the
// sixth: overlay 6 has colour 0 again. They are semi-transparent, so a probe has to be compared
// with a blend and not with the plain entry.
const QList<QColor> kOverlayColors
    = {QColor(255, 60, 60, 140), QColor(60, 140, 255, 140), QColor(255, 200, 40, 160),
        QColor(60, 220, 120, 140), QColor(220, 90, 220, 150), QColor(90, 220, 220, 150)};

// Wraps the rows in a root container, the shape writeFixture() is given for every document that is
// meant to parse.
QJsonObject document(const QJsonArray &rows)
{
    return QJsonObject{{"label", "root"}, {"kind", "container"}, {"children", rows}};
}

// The fill holds one value per channel, such as {100} for gray or {10, 20, 30} for rgb. The
// default of 0 makes a black image, which overlayColours() relies on as its base colour.
QJsonObject imageObject(int width, int height, const QString &format = QStringLiteral("gray"),
    const QJsonArray &fill = {0})
{
    return QJsonObject{{"image",
        QJsonObject{{"width", width}, {"height", height}, {"format", format}, {"fill", fill}}}};
}

// Builds a row holding a bundle of objects. The extra keys, such as class or isImage, go in first,
// so label and objects replace any entry of the same name.
QJsonObject iconic(const QString &label, const QJsonArray &objects, const QJsonObject &extra = {})
{
    QJsonObject node = extra;
    node.insert("label", label);
    node.insert("objects", objects);
    return node;
}

QJsonObject imageRow(const QString &label, int width, int height)
{
    return iconic(label, {imageObject(width, height)});
}

// Runs as [row, first column, last column].
QJsonObject regionObject(int top, int left, int width, int height)
{
    QJsonArray runs;
    // The last column is inclusive, hence the -1. For top 100, left 200, width 100 and height 40
    // this gives rows 100 to 139, each running from column 200 to 299.
    for (int r = top; r < top + height; ++r)
        runs.append(QJsonArray{r, left, left + width - 1});
    return QJsonObject{{"region", runs}};
}

QJsonObject regionRow(const QString &label, int top, int left, int width, int height)
{
    return iconic(label, {regionObject(top, left, width, height)});
}

// Points as [row, column] from one end to the other.
QJsonArray line(int row0, int column0, int row1, int column1)
{
    // The arguments are in row, column order, the reverse of the x, y order of the QPoint probes:
    // line(50, 10, 50, 100) is probed at QPoint(50, 50), but line(20, 0, 20, 30) at QPoint(15,
    // 20).
    return QJsonArray{QJsonArray{row0, column0}, QJsonArray{row1, column1}};
}

// The kind becomes the key of the object, so the same points can make a contour or a polygon.
QJsonObject contourRow(
    const QString &label, const QJsonArray &points, const QString &kind = QStringLiteral("contour"))
{
    return iconic(label, {QJsonObject{{kind, points}}});
}

QJsonObject parallelObject(const QJsonArray &first, const QJsonArray &second)
{
    return QJsonObject{{"parallel", QJsonObject{{"first", first}, {"second", second}}}};
}

QJsonObject control(const QString &label, const QJsonArray &values)
{
    return QJsonObject{{"label", label}, {"kind", "control"}, {"values", values}};
}

// Every container has a child labelled "inner". With two containers in the document that label is
// ambiguous, and row() would return the first match.
QJsonObject container(const QString &label)
{
    return QJsonObject{
        {"label", label}, {"kind", "container"}, {"children", QJsonArray{control("inner", {1})}}};
}

// The document most tests open. Its first row is no image, so that nothing has fixed the
// reference canvas when it opens.
QJsonArray standardRows()
{
    // Labels are the handles by which tests select rows, so they must stay unique here. Positions
    // matter as well: hline lies inside block, and the rows probed together in overlayColours() do
    // not overlap, so that each probe meets one overlay at most.
    QJsonArray rows{control("first", {1}), imageRow("img", 640, 480), imageRow("img2", 50, 40),
        regionRow("block", 100, 200, 100, 40), contourRow("hline", line(120, 220, 120, 260)),
        contourRow("vline", line(10, 300, 110, 300)),
        contourRow("dot", QJsonArray{QJsonArray{200, 300}}), regionRow("narrow", 50, 10, 3, 1),
        contourRow("cont", line(50, 10, 50, 100)),
        contourRow("poly", line(80, 10, 80, 100), QStringLiteral("polygon")),
        iconic("par", {parallelObject(line(60, 10, 60, 100), line(70, 10, 70, 100))}),
        iconic("pair", {regionObject(30, 10, 10, 10), regionObject(30, 30, 10, 10)}),
        iconic("mixed", {regionObject(0, 0, 5, 5), QJsonObject{{"contour", line(3, 0, 3, 9)}}},
            {{"class", "mixed"}}),
        iconic("mixedimg", {imageObject(20, 10), regionObject(0, 0, 5, 5)}, {{"class", "mixed"}}),
        iconic("other", {QJsonObject{}}, {{"class", "other_class"}}), container("box"),
        container("box2")};
    // Seven squares of 10 by 10 in one line, with gaps of 10 columns. Square k covers columns 10 +
    // 20k to 19 + 20k, so its middle is near x = 15 + 20k: 15 for r0 and 135 for r6. Seven is one
    // more than the number of overlay colours.
    for (int k = 0; k < 7; ++k)
        rows.append(regionRow(QStringLiteral("r%1").arg(k), 10, 10 + 20 * k, 10, 10));
    return rows;
}

// Gets the expected colour by letting QPainter do the same kind of source-over blend on one pixel.
// Colour 0 on opaque black comes to about rgba(140, 33, 33, 255), since 255 * 140 / 255 = 140 and
// 60 * 140 / 255 is about 33. On a transparent base the overlay keeps its own colour and its alpha
// of 140.
QColor blended(const QColor &base, const QColor &overlay)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(base);
    QPainter painter(&pixel);
    painter.fillRect(QRect(0, 0, 1, 1), overlay);
    painter.end();
    return pixel.pixelColor(0, 0);
}

bool isNear(const QColor &actual, const QColor &expected)
{
    // Premultiplied storage rounds each channel, more visibly at low alpha, so an exact comparison
    // would be too strict. A red of 143 still passes for 140, and 144 does not.
    constexpr int kTolerance = 3;
    return qAbs(actual.red() - expected.red()) <= kTolerance
        && qAbs(actual.green() - expected.green()) <= kTolerance
        && qAbs(actual.blue() - expected.blue()) <= kTolerance
        && qAbs(actual.alpha() - expected.alpha()) <= kTolerance;
}

// Turns a colour into text for failure messages, alpha included, because a transparent pixel and a
// black one differ in nothing else.
QString describe(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Has the signature previewShows() takes for its reference, so the expected message can be passed
// as a plain function pointer.
void showMessage(ImagePreviewWidget &preview, const QString &text)
{
    preview.setMessage(text);
}

// Takes a text it ignores, so that the empty preview can serve as a reference in the same way.
void showNothing(ImagePreviewWidget &preview, const QString &)
{
    preview.clear();
}

// What the fixture's call hook saw: for every extraction, whether the wait cursor was up.
struct CursorWatch
{
    int extractions = 0;
    QStringList withoutWaitCursor;
};

// Called by the fixture for adapter calls while installed as its hook. The context must point to a
// CursorWatch that outlives the installation.
void watchCursor(const char *function, void *context)
{
    // Compares the 11 characters of the prefix, so every kind of extraction counts and other
    // adapter calls pass unnoticed.
    if (std::strncmp(function, "vx_extract_", 11) != 0)
        return;
    auto *watch = static_cast<CursorWatch *>(context);
    ++watch->extractions;
    // Null when no override cursor is set, which counts as a missing wait cursor just as a
    // different shape does.
    const QCursor *cursor = QApplication::overrideCursor();
    if (!cursor || cursor->shape() != Qt::WaitCursor)
        watch->withoutWaitCursor << QString::fromLatin1(function);
}

// The complete text the window is expected to show. It must match to the letter, because
// previewShows() compares rendered pictures.
QString notFound(const QString &path)
{
    return QStringLiteral("Image file not found:\n%1\n(also searched HALCON's image_dir / "
                          "HALCONIMAGES)")
        .arg(path);
}

} // namespace

// Stops the run early if the fixture library could not be opened, since all but the open-format
// test depend on documents served by it.
void TestMainWindowPreview::initTestCase()
{
    QVERIFY(fixture.isOpen());
    windowtest::isolateSettings();
    startFolder = QDir::currentPath();
}

void TestMainWindowPreview::init()
{
    dir = std::make_unique<QTemporaryDir>();
    elsewhere = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid() && elsewhere->isValid());
    // The window starts without a document, so a test can change settings such as the path-image
    // box before it calls open().
    openWindow(FixtureControl::libraryPath());
}

// The order is deliberate. The window goes first, so that the fault count also covers what it does
// while closing, and the count is read before the fixture is reset. The start folder is restored
// before the temporary folders are deleted, as one of them may be the current folder.
void TestMainWindowPreview::cleanup()
{
    window.reset();
    QDir::setCurrent(startFolder);
    QCOMPARE(fixture.faults(), 0);
    fixture.reset();
    dir.reset();
    elsewhere.reset();
}

// When a window already exists, the new one is constructed first and the old one is destroyed by
// the assignment.
void TestMainWindowPreview::openWindow(const QString &adapter)
{
    window = std::make_unique<MainWindow>(adapter);
    // A fixed size gives the preview room and keeps its geometry the same from row to row, which
    // the zoom and grab checks build on.
    window->resize(1400, 900);
    window->show();
    // Waits until the window is on screen, so that layouts have run before a test reads widget
    // sizes or grabs pixels.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// Ends with the document loaded and whatever row the window selects on opening already handled. A
// second call in the same test needs another name if the first document is to stay on disk.
void TestMainWindowPreview::open(const QJsonArray &rows, const QString &name)
{
    const QString path = dir->filePath(name);
    QVERIFY(FixtureControl::writeFixture(path, document(rows)));
    window->openPath(path);
    QVERIFY(window->documentRoot);
}

QTreeWidgetItem *TestMainWindowPreview::row(const QString &label) const
{
    // Searches all levels of the tree, so children of containers are found too.
    const QList<QTreeWidgetItem *> found
        = window->treeWidget->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    // value(0) returns a null pointer for an empty list, where at(0) would assert.
    return found.value(0);
}

// Labels separated by commas; the first becomes the current row.
void TestMainWindowPreview::select(const QString &labels)
{
    const QStringList names = labels.split(QLatin1Char(','));
    // ClearAndSelect drops the previous selection, so a call does not add to an earlier one.
    window->treeWidget->setCurrentItem(row(names.first()), 0, QItemSelectionModel::ClearAndSelect);
    // Adds the other rows one at a time without moving the current row. Each addition is a
    // selection change of its own, so for "img2,block" the window first handles img2 alone and
    // then both; tests look at the final state.
    for (const QString &name : names.mid(1))
        row(name)->setSelected(true);
    // Catches labels given twice and rows that refuse to be selected, both of which would leave
    // fewer selected items than names.
    QCOMPARE(window->treeWidget->selectedItems().size(), names.size());
}

// Keeps the order of previewNodes, so comparing the list checks the drawing order as well as the
// membership.
QStringList TestMainWindowPreview::previewLabels() const
{
    QStringList labels;
    for (const DictNode *node : window->previewNodes)
        labels << node->label;
    return labels;
}

// The paths the path-image client parsed since the record was last reset.
QStringList TestMainWindowPreview::triedPathImages() const
{
    // A recorded call reads as function name, reader number, path and result. The greedy group
    // runs up to the last arrow, so paths with spaces come out whole: "vx_reader_parse_object_file
    // r1 /tmp/a b.png -> x" yields "/tmp/a b.png".
    static const QRegularExpression kParse(
        QStringLiteral("^vx_reader_parse_object_file r\\d+ (.*) -> \\S+$"));
    QStringList paths;
    // A record that does not match adds an empty string instead of being dropped, so a change in
    // the record's format makes the comparison fail.
    for (const QString &call : fixture.calls(QStringLiteral("vx_reader_parse_object_file")))
        paths << kParse.match(call).captured(1);
    return paths;
}

// Whether the preview looks exactly as it does after reference(text): it has no accessor for
// its message, so the picture stands for it.
bool TestMainWindowPreview::previewShows(
    void (*reference)(ImagePreviewWidget &, const QString &), const QString &text)
{
    ImagePreviewWidget &preview = *window->imagePreview;
    // Has to be grabbed before the reference is applied, which overwrites what the window had
    // shown. Both grabs come from the same widget at the same size, so equal content gives equal
    // pictures.
    const QImage shown = preview.grab().toImage();
    reference(preview, text);
    return !preview.hasRaster() && shown == preview.grab().toImage();
}

QString TestMainWindowPreview::pixelInfoAtCentre()
{
    ImagePreviewWidget &preview = *window->imagePreview;
    // Must exist before the event is sent, as a spy records only signals emitted after its
    // construction.
    QSignalSpy spy(&preview, &ImagePreviewWidget::pixelInfoChanged);
    const QPointF centre(preview.width() / 2.0, preview.height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, centre, preview.mapToGlobal(centre), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    // The event is delivered straight to the widget, so the real pointer and the mouse-tracking
    // setting play no part, and the handler has run when sendEvent() returns.
    QApplication::sendEvent(&preview, &move);
    // Takes the last emission, in case one move produces several.
    return spy.isEmpty() ? QString() : spy.last().at(0).toString();
}

// Takes canvas pixels as x, y, independent of zoom and scrolling. Each call renders the whole
// snapshot, which is why loops over many probes in other tests render it once and keep it.
QColor TestMainWindowPreview::snapshotPixel(const QPoint &point) const
{
    return window->imagePreview->renderFlattenedSnapshot().pixelColor(point);
}

void TestMainWindowPreview::bundleStepping_data()
{
    // The images of a bundle differ in width, so the expected width tells which object is on
    // display: 10 for the first, 20 for the second, 30 for the third.
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("steps"); // n/p: actions, N/P: arrow buttons, >/<: slots
    QTest::addColumn<QString>("indicator");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("previousEnabled");
    QTest::addColumn<bool>("nextEnabled");

    QTest::newRow("selected") << "three"
                              << ""
                              << "1 of 3" << 10 << false << true;
    QTest::newRow("next") << "three"
                          << "n"
                          << "2 of 3" << 20 << true << true;
    QTest::newRow("next twice") << "three"
                                << "nn"
                                << "3 of 3" << 30 << true << false;
    QTest::newRow("back from the end") << "three"
                                       << "nnp"
                                       << "2 of 3" << 20 << true << true;
    // The action is disabled at the end and would swallow a trigger, so the slot is called
    // directly to reach its own bound: the index stays on the third object.
    QTest::newRow("slot past the end") << "three"
                                       << "nn>"
                                       << "3 of 3" << 30 << true << false;
    // The same check at the lower bound, where a step back must not make the index negative.
    QTest::newRow("slot before the start") << "three"
                                           << "<"
                                           << "1 of 3" << 10 << false << true;
    QTest::newRow("arrow buttons") << "three"
                                   << "NNP"
                                   << "2 of 3" << 20 << true << true;
    // The letter k is none of the six named steps and falls through to the last branch, which
    // sends the key press to the tree.
    QTest::newRow("Ctrl+PgDown") << "three"
                                 << "k"
                                 << "2 of 3" << 20 << true << true;
    // The failed object leaves the picture, but the index has moved on.
    QTest::newRow("step onto a broken object") << "broken"
                                               << "n"
                                               << "1 of 3" << 10 << true << true;
    // The index passes from 0 over the failing 1 to 2, so the third image appears although the
    // second never did.
    QTest::newRow("step over a broken object") << "broken"
                                               << "nn"
                                               << "3 of 3" << 30 << true << false;
    // With one object there is nothing to step through: the indicator is hidden and both actions
    // are off.
    QTest::newRow("single image") << "img2"
                                  << ""
                                  << "" << 50 << false << false;
}

void TestMainWindowPreview::bundleStepping()
{
    QFETCH(QString, bundle);
    QFETCH(QString, steps);
    QFETCH(QString, indicator);
    QFETCH(int, width);
    QFETCH(bool, previousEnabled);
    QFETCH(bool, nextEnabled);

    QJsonArray rows = standardRows();
    rows.append(iconic("three", {imageObject(10, 5), imageObject(20, 5), imageObject(30, 5)}));
    rows.append(iconic("broken",
        {imageObject(10, 5), QJsonObject{{"error", "damaged"}}, imageObject(30, 5)},
        {{"isImage", true}}));
    open(rows);
    select(bundle);
    ImagePreviewWidget *preview = window->imagePreview;
    // Steps are carried out one by one, so "nnp" goes from index 0 to 1, 2 and back to 1.
    for (const QChar step : steps) {
        if (step == 'n')
            window->nextObjectAction->trigger();
        else if (step == 'p')
            window->previousObjectAction->trigger();
        else if (step == 'N')
            preview->findChild<QToolButton *>("nextObjectButton")->click();
        else if (step == 'P')
            preview->findChild<QToolButton *>("previousObjectButton")->click();
        else if (step == '>')
            window->onNextObjectInIconic();
        else if (step == '<')
            window->onPreviousObjectInIconic();
        else
            QTest::keyClick(window->treeWidget, Qt::Key_PageDown, Qt::ControlModifier);
    }

    // The bundles' images are 5 high and img2 is 50 by 40, so the height follows from the width.
    QCOMPARE(preview->currentRasterSize(), QSize(width, width == 50 ? 40 : 5));
    QVERIFY(!preview->isSyntheticCanvas());
    const auto *label = preview->findChild<QLabel *>("objectIndicatorLabel");
    // isVisibleTo() asks whether the label would show along with the preview, whatever the state
    // of the windows above it.
    QCOMPARE(label->isVisibleTo(preview), !indicator.isEmpty());
    if (!indicator.isEmpty())
        QCOMPARE(label->text(), indicator);
    QCOMPARE(window->previousObjectAction->isEnabled(), previousEnabled);
    QCOMPARE(window->nextObjectAction->isEnabled(), nextEnabled);
    QCOMPARE(window->iconicNode, node(bundle)->handle);
    QCOMPARE(previewLabels(), QStringList{bundle});
    // The reference canvas follows the image on display, not the first of the bundle: after one
    // step in "three" it is 20 by 5.
    QCOMPARE(window->referenceCanvasSize, preview->currentRasterSize());
    QVERIFY(window->hasReferenceCanvas);
}

void TestMainWindowPreview::selectionStartsAtFirstObject_data()
{
    QTest::addColumn<QString>("selection");
    // When true, stepping must work again from the start; when false, both actions must be off.
    QTest::addColumn<bool>("bundle"); // the selection shows a bundle of three

    QTest::newRow("region row") << "block" << false;
    QTest::newRow("region bundle") << "pair" << false;
    QTest::newRow("two overlay rows") << "hline,block" << false;
    QTest::newRow("image and region rows") << "img2,block" << false;
    QTest::newRow("mixed bundle") << "mixed" << false;
    QTest::newRow("mixed bundle with an image") << "mixedimg" << false;
    QTest::newRow("control row") << "first" << false;
    QTest::newRow("another bundle") << "other3" << true;
    QTest::newRow("the same bundle again") << "three" << true;
}

// Leaves a bundle at its last object and then selects something else. An index of 2 carried over
// would open the next bundle at its third image, or leave stepping enabled where there is nothing
// to step.
void TestMainWindowPreview::selectionStartsAtFirstObject()
{
    QFETCH(QString, selection);
    QFETCH(bool, bundle);

    QJsonArray rows = standardRows();
    rows.append(iconic("three", {imageObject(10, 5), imageObject(20, 5), imageObject(30, 5)}));
    // Widths of 11, 21 and 31 keep this bundle's images apart from those of "three".
    rows.append(iconic("other3", {imageObject(11, 5), imageObject(21, 5), imageObject(31, 5)}));
    open(rows);
    select("three");
    window->nextObjectAction->trigger();
    window->nextObjectAction->trigger();
    // Makes sure there is an old index to carry over; without it the checks below would pass
    // trivially.
    QCOMPARE(window->iconicIndex, 2);
    QVERIFY(window->previousObjectAction->isEnabled());

    if (selection == QLatin1String("three"))
        select("first"); // a selection change back to the same bundle
    select(selection);
    QCOMPARE(window->iconicIndex, 0);
    QCOMPARE(window->previousObjectAction->isEnabled(), false);
    QCOMPARE(window->nextObjectAction->isEnabled(), bundle);
    const auto *label = window->imagePreview->findChild<QLabel *>("objectIndicatorLabel");
    QCOMPARE(label->isVisibleTo(window->imagePreview), bundle);

    // Stepping goes on from the first object of what is shown, or does nothing.
    const QSize shown = window->imagePreview->currentRasterSize();
    // For a bundle this goes to the second image and back, 11 to 21 to 11 for "other3". In the
    // other rows both actions are disabled, so trigger() does nothing.
    window->nextObjectAction->trigger();
    window->previousObjectAction->trigger();
    QCOMPARE(window->imagePreview->currentRasterSize(), shown);
    QCOMPARE(window->iconicIndex, 0);
    if (bundle) {
        window->nextObjectAction->trigger();
        QCOMPARE(window->iconicIndex, 1);
        QCOMPARE(label->text(), QStringLiteral("2 of 3"));
        QVERIFY(window->previousObjectAction->isEnabled());
    }
}

// The first object fails to extract while the second would work, and the window is expected not to
// skip ahead to it.
void TestMainWindowPreview::failedImageShowsNoPreview()
{
    QJsonArray rows = standardRows();
    rows.append(iconic(
        "damaged", {QJsonObject{{"error", "damaged"}}, imageObject(10, 5)}, {{"isImage", true}}));
    open(rows);
    // Puts a real image up first, so the test also shows that the failure removes an earlier
    // picture.
    select("img");
    select("damaged");

    QVERIFY(window->iconicNode == nullptr);
    // The bundle holds two objects, but the count is back at 1 because none of it is on display,
    // which keeps stepping off.
    QCOMPARE(window->iconicCount, 1);
    QVERIFY(window->previewNodes.empty());
    QVERIFY(!window->nextObjectAction->isEnabled());
    QVERIFY(!window->zoomComboBox->isEnabled());
    QVERIFY(previewShows(showMessage, QStringLiteral("No preview available")));
}

void TestMainWindowPreview::selectionIsDispatched_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QSize>("raster"); // invalid: no raster
    QTest::addColumn<bool>("synthetic");
    QTest::addColumn<QStringList>("shown");
    // Whether iconicNode is set. That holds for a single image row; combined selections, overlays
    // and mixed bundles leave it null.
    QTest::addColumn<bool>("stepping");
    // Whether the detail panel still has text afterwards. It is expected to be empty for the
    // multiple selections that have nothing to draw.
    QTest::addColumn<bool>("detailKept");

    const QSize none;
    const QSize canvas(640, 480); // fixed by the image selected first
    QTest::newRow("image row") << "img2" << QSize(50, 40) << false << QStringList{"img2"} << true
                               << true;
    // Each kind of overlay, selected alone, is drawn on a transparent canvas of the size the
    // earlier image left behind.
    for (const char *overlay : {"block", "hline", "poly", "par", "pair"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 row").arg(overlay)))
            << overlay << canvas << true << QStringList{overlay} << false << true;
    }
    QTest::newRow("mixed bundle") << "mixed" << canvas << true << QStringList{"mixed"} << false
                                  << true;
    QTest::newRow("mixed bundle with an image")
        << "mixedimg" << QSize(20, 10) << false << QStringList{"mixedimg"} << false << true;
    QTest::newRow("iconic row of another class")
        << "other" << none << false << QStringList{} << false << true;
    QTest::newRow("container row") << "box" << none << false << QStringList{} << false << true;
    QTest::newRow("control row") << "first" << none << false << QStringList{} << false << true;
    QTest::newRow("two container rows")
        << "box,box2" << none << false << QStringList{} << false << false;
    // A mixed bundle is previewed only when it is selected alone. Next to another row it
    // contributes nothing, so here the preview is empty.
    QTest::newRow("container and mixed rows")
        << "box,mixed" << none << false << QStringList{} << false << false;
    // The image selected first supplies the raster, 50 by 40, although img stands above img2 in
    // the tree. Both labels are listed, yet stepping is off.
    QTest::newRow("two image rows")
        << "img2,img" << QSize(50, 40) << false << QStringList{"img2", "img"} << false << true;
    // Rows are regrouped as image, regions, contours, polygons and parallels, whatever the order
    // of selection. The mixed bundle and the container drop out without emptying the preview.
    QTest::newRow("groups in drawing order")
        << "par,poly,hline,block,img2,mixed,box" << QSize(50, 40) << false
        << QStringList{"img2", "block", "hline", "poly", "par"} << false << true;
    QTest::newRow("overlays without an image")
        << "hline,block" << canvas << true << QStringList{"block", "hline"} << false << true;
}

void TestMainWindowPreview::selectionIsDispatched()
{
    QFETCH(QString, selection);
    QFETCH(QSize, raster);
    QFETCH(bool, synthetic);
    QFETCH(QStringList, shown);
    QFETCH(bool, stepping);
    QFETCH(bool, detailKept);

    open(standardRows());
    // Fixes the reference canvas at 640 by 480 and leaves a picture that an empty selection has to
    // clear.
    select("img");
    select(selection);

    ImagePreviewWidget *preview = window->imagePreview;
    QCOMPARE(preview->hasRaster(), raster.isValid());
    if (raster.isValid())
        QCOMPARE(preview->currentRasterSize(), raster);
    else
        QVERIFY(previewShows(showNothing));
    QCOMPARE(preview->isSyntheticCanvas(), synthetic);
    QCOMPARE(previewLabels(), shown);
    QCOMPARE(window->iconicNode != nullptr, stepping);
    QCOMPARE(window->detailPanel->toPlainText().isEmpty(), !detailKept);
    QCOMPARE(window->zoomComboBox->isEnabled(), raster.isValid());
    // Holds even where iconicNode is set, because that single image is the first and the last
    // object at once.
    QVERIFY(!window->nextObjectAction->isEnabled());
}

void TestMainWindowPreview::pathImage_data()
{
    QTest::addColumn<QStringList>("values"); // $DIR stands for the open file's folder
    QTest::addColumn<bool>("ticked");
    // The paths handed to the parser, in order. An empty list means the value was not taken for an
    // image path at all.
    QTest::addColumn<QStringList>("tried");
    QTest::addColumn<QSize>("raster");
    QTest::addColumn<QString>("loadedFrom");
    QTest::addColumn<QString>("message"); // empty with no raster: the empty preview

    const QSize none;
    QTest::newRow("box off") << QStringList{"pic.png"} << false << QStringList{} << none << ""
                             << "";
    // A relative name is tried beside the open document first. Here that succeeds, so the bare
    // name is not tried as well.
    QTest::newRow("relative name") << QStringList{"pic.png"} << true << QStringList{"$DIR/pic.png"}
                                   << QSize(32, 24) << "$DIR/pic.png"
                                   << "";
    // The suffix is recognised regardless of case, while the path passed on keeps its spelling.
    QTest::newRow("upper-case suffix")
        << QStringList{"shot.PNG"} << true << QStringList{"$DIR/shot.PNG"} << QSize(8, 6)
        << "$DIR/shot.PNG"
        << "";
    // A text without a suffix is tried too, which is how a name such as "pic" can be an image.
    QTest::newRow("bare name beside the open file")
        << QStringList{"pic"} << true << QStringList{"$DIR/pic"} << QSize(16, 12) << "$DIR/pic"
        << "";
    QTest::newRow("absolute path") << QStringList{"$DIR/pic.png"} << true
                                   << QStringList{"$DIR/pic.png"} << QSize(32, 24) << "$DIR/pic.png"
                                   << "";
    // The file is missing beside the document, so the unchanged name is tried next and resolves
    // against the current folder. The label then shows the name as it was given.
    QTest::newRow("found by HALCON's own search")
        << QStringList{"far.png"} << true << QStringList{"$DIR/far.png", "far.png"} << QSize(4, 3)
        << "far.png"
        << "";
    QTest::newRow("bare name found by HALCON's own search")
        << QStringList{"far"} << true << QStringList{"$DIR/far", "far"} << QSize(4, 3) << "far"
        << "";
    // The file exists and holds an image, so only the suffix can be the reason that nothing is
    // tried.
    QTest::newRow("suffix not in the list")
        << QStringList{"notes.txt"} << true << QStringList{} << none << ""
        << "";
    // An absolute path leaves nothing to resolve, so there is one attempt where a relative name
    // gets two.
    QTest::newRow("absolute path to a missing file")
        << QStringList{"/nonexistent-vexadict/x.png"} << true
        << QStringList{"/nonexistent-vexadict/x.png"} << none << ""
        << notFound("/nonexistent-vexadict/x.png");
    // After both attempts fail, the message names the path beside the document, not the bare name
    // tried last.
    QTest::newRow("relative path to a missing file")
        << QStringList{"sub/missing.tif"} << true
        << QStringList{"$DIR/sub/missing.tif", "sub/missing.tif"} << none << ""
        << notFound("$DIR/sub/missing.tif");
    // A file that exists but fails to parse is treated like a missing one: the second attempt
    // follows and the message says not found.
    QTest::newRow("unreadable file")
        << QStringList{"broken.png"} << true << QStringList{"$DIR/broken.png", "broken.png"} << none
        << "" << notFound("$DIR/broken.png");
    // Here parsing succeeds and only the image is lacking. That ends the search after one attempt
    // and gives a different message.
    QTest::newRow("file without an image")
        << QStringList{"regions.hobj"} << true << QStringList{"$DIR/regions.hobj"} << none << ""
        << "Could not load image:\n$DIR/regions.hobj\n(unrecognized or corrupt image data)";
    QTest::newRow("empty document")
        << QStringList{"empty.seq"} << true << QStringList{"$DIR/empty.seq"} << none << ""
        << "Could not load image:\n$DIR/empty.seq\n(unrecognized or corrupt image data)";
    // Only a value of exactly one text counts as a path, even if each text alone would load.
    QTest::newRow("tuple of two texts")
        << QStringList{"pic.png", "pic.png"} << true << QStringList{} << none << ""
        << "";
    QTest::newRow("empty text") << QStringList{""} << true << QStringList{} << none << ""
                                << "";
}

void TestMainWindowPreview::pathImage()
{
    QFETCH(QStringList, values);
    QFETCH(bool, ticked);
    QFETCH(QStringList, tried);
    QFETCH(QSize, raster);
    QFETCH(QString, loadedFrom);
    QFETCH(QString, message);

    const QString folder = QFileInfo(dir->path()).absoluteFilePath();
    // Takes its argument by value because replace() edits the string in place and the test data
    // must stay untouched.
    const auto expand = [&folder](QString text) {
        return text.replace(QLatin1String("$DIR"), folder);
    };
    // QVERIFY returns without a value on failure, so the lambda has to return void.
    const auto write = [](const QString &path, const QJsonArray &rows) {
        QVERIFY(FixtureControl::writeFixture(path, document(rows)));
    };
    // Each file has an image of its own size, so the raster size alone proves which file was
    // loaded: 32 by 24 is pic.png, 16 by 12 is pic.
    write(dir->filePath("pic.png"), {imageRow("image", 32, 24)});
    write(dir->filePath("shot.PNG"), {imageRow("image", 8, 6)});
    write(dir->filePath("pic"), {imageRow("image", 16, 12)});
    write(dir->filePath("notes.txt"), {imageRow("image", 16, 12)});
    write(dir->filePath("regions.hobj"), {regionRow("region", 0, 0, 3, 3)});
    write(dir->filePath("empty.seq"), {});
    // Tells the fixture to fail on this file, standing in for an image with damaged content.
    QVERIFY(FixtureControl::writeFixture(
        dir->filePath("broken.png"), QJsonObject{{"parseError", "not an image"}}));
    write(elsewhere->filePath("far.png"), {imageRow("image", 4, 3)});
    write(elsewhere->filePath("far"), {imageRow("image", 4, 3)});
    // Bare names now resolve in the second folder and not beside the document. cleanup() switches
    // back.
    QVERIFY(QDir::setCurrent(elsewhere->path()));

    QJsonArray texts;
    for (const QString &value : values)
        texts.append(expand(value));
    QJsonArray rows = standardRows();
    rows.append(control("path", texts));
    open(rows);
    // Set before the selection, so the selection itself triggers the load.
    window->pathImageCheckBox->setChecked(ticked);
    // Starts the call record afresh, so triedPathImages() reports what the selection caused and
    // nothing from opening the document.
    fixture.reset();
    select("path");

    QStringList expectedTried;
    for (const QString &path : tried)
        expectedTried << expand(path);
    QCOMPARE(triedPathImages(), expectedTried);
    ImagePreviewWidget *preview = window->imagePreview;
    QCOMPARE(preview->currentRasterSize(), raster.isValid() ? raster : QSize());
    const auto *pathLabel = preview->findChild<QLabel *>("pathIndicatorLabel");
    QCOMPARE(pathLabel->isVisibleTo(preview), !loadedFrom.isEmpty());
    if (!loadedFrom.isEmpty())
        QCOMPARE(pathLabel->text(), "Loaded from file: " + expand(loadedFrom));
    // A path image belongs to no iconic row, so there is no node to step through and none listed
    // as previewed, even when a picture is up.
    QVERIFY(window->iconicNode == nullptr);
    QVERIFY(window->previewNodes.empty());
    QVERIFY(!window->nextObjectAction->isEnabled());
    QCOMPARE(window->zoomComboBox->isEnabled(), raster.isValid());
    // Neither the path image nor a failed load may set the canvas on which later overlays are
    // drawn.
    QVERIFY(!window->hasReferenceCanvas);
    // These comparisons come last because they overwrite the preview.
    if (!raster.isValid() && message.isEmpty())
        QVERIFY(previewShows(showNothing));
    else if (!raster.isValid())
        QVERIFY(previewShows(showMessage, expand(message)));
}

// The path row stays selected throughout, so toggling the box must by itself load the image and
// take it away again.
void TestMainWindowPreview::pathImageFollowsCheckBox()
{
    QVERIFY(
        FixtureControl::writeFixture(dir->filePath("pic.png"), document({imageRow("i", 32, 24)})));
    QJsonArray rows = standardRows();
    rows.append(control("path", {"pic.png"}));
    open(rows);
    select("path");
    // The box has not been touched, so this also checks that a new window starts with it off.
    QVERIFY(!window->imagePreview->hasRaster());

    window->pathImageCheckBox->setChecked(true);
    QCOMPARE(window->imagePreview->currentRasterSize(), QSize(32, 24));
    QVERIFY(window->zoomComboBox->isEnabled());

    window->pathImageCheckBox->setChecked(false);
    QVERIFY(previewShows(showNothing));
    QVERIFY(!window->zoomComboBox->isEnabled());
}

void TestMainWindowPreview::pathImageLeavesReferenceCanvas()
{
    QVERIFY(
        FixtureControl::writeFixture(dir->filePath("pic.png"), document({imageRow("i", 32, 24)})));
    QJsonArray rows = standardRows();
    rows.append(control("path", {"pic.png"}));
    open(rows);
    window->pathImageCheckBox->setChecked(true);
    // Order matters: this image sets the reference canvas, and the smaller path image that follows
    // must not replace it.
    select("img");
    select("path");
    QCOMPARE(window->imagePreview->currentRasterSize(), QSize(32, 24));
    QCOMPARE(window->referenceCanvasSize, QSize(640, 480));

    select("block");
    QVERIFY(window->imagePreview->isSyntheticCanvas());
    QCOMPARE(window->imagePreview->currentRasterSize(), QSize(640, 480));
    // The point x = 250, y = 120 lies in block, which covers columns 200 to 299 and rows 100 to
    // 139. On a canvas of 32 by 24 it would not even exist.
    QVERIFY(snapshotPixel(QPoint(250, 120)).alpha() > 0);
}

// The open-format adapter reads the PNG itself, so this is the road a real file takes.
void TestMainWindowPreview::realPngAsPathImage()
{
    // Replaces the fixture window from init(), whose adapter serves only fixture documents here.
    openWindow(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QImage picture(12, 8, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    // A single odd pixel away from the diagonal reveals swapped axes, and its three different
    // values reveal swapped channels.
    picture.setPixelColor(3, 2, QColor(200, 100, 50));
    QVERIFY(picture.save(dir->filePath("real.png")));
    QFile json(dir->filePath("doc.json"));
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write(R"({"picture": "real.png", "gone": "gone.png"})");
    // Flushes the text to disk before the window reads the file.
    json.close();
    window->openPath(json.fileName());
    window->pathImageCheckBox->setChecked(true);

    select("picture");
    ImagePreviewWidget *preview = window->imagePreview;
    QCOMPARE(preview->currentRasterSize(), QSize(12, 8));
    // Compared exactly, as PNG is lossless and no overlay is blended in.
    QCOMPARE(snapshotPixel(QPoint(3, 2)), QColor(200, 100, 50));
    QCOMPARE(snapshotPixel(QPoint(0, 0)), QColor(10, 20, 30));

    select("gone");
    const QString folder = QFileInfo(dir->path()).absoluteFilePath();
    QVERIFY(previewShows(showMessage, notFound(folder + "/gone.png")));
}

void TestMainWindowPreview::syntheticCanvas_data()
{
    QTest::addColumn<QStringList>("steps"); // one selection each
    QTest::addColumn<QSize>("canvas");
    // The image coordinates of the canvas's top left corner. A canvas pixel plus this origin gives
    // the place in the image.
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QPoint>("covered"); // a canvas pixel the last selection draws on
    QTest::addColumn<QPoint>("bare"); // one it leaves transparent

    // Column 199 is the last one to the left of block, so the bare probe also catches a region
    // drawn one pixel too wide.
    QTest::newRow("region after an image") << QStringList{"img", "block"} << QSize(640, 480)
                                           << QPointF(0, 0) << QPoint(250, 120) << QPoint(199, 120);
    // With no image before it, the region's own bounds become the canvas, and canvas pixel (0, 0)
    // is column 200, row 100. The region fills it completely, so (-1, -1) marks that there is no
    // bare pixel to probe.
    QTest::newRow("region first") << QStringList{"block"} << QSize(100, 40) << QPointF(200, 100)
                                  << QPoint(0, 0) << QPoint(-1, -1);
    QTest::newRow("region first, far corner")
        << QStringList{"block"} << QSize(100, 40) << QPointF(200, 100) << QPoint(99, 39)
        << QPoint(-1, -1);
    // The canvas of the first overlay is kept for the second. The contour runs along row 120,
    // which is canvas row 20, and canvas column 40 is column 240, halfway between 220 and 260.
    QTest::newRow("contour after a region first")
        << QStringList{"block", "hline"} << QSize(100, 40) << QPointF(200, 100) << QPoint(40, 20)
        << QPoint(40, 30);
    // Contour points sit at pixel centres, hence the halves in the origin. From 220.5 to 260.5 the
    // line touches 41 pixels in width, and with no height of its own it still gets one row.
    QTest::newRow("contour first") << QStringList{"hline"} << QSize(41, 1) << QPointF(220.5, 120.5)
                                   << QPoint(20, 0) << QPoint(-1, -1);
    // An image overrides a canvas that came from a region, and the origin returns to (0, 0). The
    // square r0 covers columns 10 to 19, so x = 15 is inside and x = 25 falls in the gap before
    // r1.
    QTest::newRow("image after a synthetic canvas")
        << QStringList{"block", "img2", "r0"} << QSize(50, 40) << QPointF(0, 0) << QPoint(15, 15)
        << QPoint(25, 15);
}

void TestMainWindowPreview::syntheticCanvas()
{
    QFETCH(QStringList, steps);
    QFETCH(QSize, canvas);
    QFETCH(QPointF, origin);
    QFETCH(QPoint, covered);
    QFETCH(QPoint, bare);

    open(standardRows());
    // Confirms that opening has not set a canvas, without which the rows that start with an
    // overlay would test something else.
    QVERIFY(!window->hasReferenceCanvas);
    for (const QString &step : steps)
        select(step);

    ImagePreviewWidget *preview = window->imagePreview;
    QVERIFY(window->hasReferenceCanvas);
    QCOMPARE(window->referenceCanvasSize, canvas);
    QCOMPARE(window->referenceCanvasOrigin, origin);
    QVERIFY(preview->isSyntheticCanvas());
    QCOMPARE(preview->currentRasterSize(), canvas);
    const QImage snapshot = preview->renderFlattenedSnapshot();
    // Nothing lies beneath the overlay on a synthetic canvas, so the expected value is colour 0
    // over transparency.
    QVERIFY2(isNear(snapshot.pixelColor(covered), blended(Qt::transparent, kOverlayColors.at(0))),
        qPrintable(describe(snapshot.pixelColor(covered))));
    if (bare != QPoint(-1, -1))
        QCOMPARE(snapshot.pixelColor(bare).alpha(), 0);
}

// For hline the extent runs from x = 220.5 to 260.5 at y = 120.5. The height of 0 grows to 10,
// giving y = 115.5 to 125.5, and a margin of 5 on every side leads to x = 215.5, y = 110.5, width
// 50 and height 20.
void TestMainWindowPreview::contentBoundsAreNeverDegenerate_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QRectF>("frame"); // the content bounds with the fit's margins

    // Bounds at least 10 on each side, about the extent's centre; the fit adds
    // max(5, a tenth) on every side.
    QTest::newRow("contour along one row")
        << QStringList{"img", "hline"} << QRectF(215.5, 110.5, 50, 20);
    // The long side is 100, so its margin is a tenth of that: y from 10.5 to 110.5 becomes 0.5 to
    // 120.5. The short side grows from 0 to 10 and gets the minimum margin of 5.
    QTest::newRow("contour along one column")
        << QStringList{"img", "vline"} << QRectF(290.5, 0.5, 20, 120);
    QTest::newRow("single point") << QStringList{"img", "dot"} << QRectF(290.5, 190.5, 20, 20);
    // A region has pixel edges rather than centres: columns 10 to 12 span x = 10 to 13, with the
    // centre at 11.5. Widened to 10 and given margins of 5, that starts at 1.5 and is 20 wide.
    QTest::newRow("region of three pixels")
        << QStringList{"img", "narrow"} << QRectF(1.5, 40.5, 20, 20);
    // Both sides are already over 10, so only the margins are added: 10 to the width of 100, and 5
    // to the height of 40, where a tenth would be just 4.
    QTest::newRow("wide region unchanged")
        << QStringList{"img", "block"} << QRectF(190, 95, 120, 50);
    // Moved by the whole pixels of the canvas's origin (220.5, 120.5).
    QTest::newRow("first canvas of the document")
        << QStringList{"hline"} << QRectF(-4.5, -9.5, 50, 20);
}

void TestMainWindowPreview::contentBoundsAreNeverDegenerate()
{
    QFETCH(QStringList, steps);
    QFETCH(QRectF, frame);

    open(standardRows());
    for (const QString &step : steps)
        select(step);
    ImagePreviewWidget *preview = window->imagePreview;
    // Fits again at the present widget size, which is the size the expected zoom below is computed
    // from.
    preview->zoomToFit();

    // The tighter direction decides, so that the whole frame stays visible. With a preview of 1000
    // by 600 and a frame of 50 by 20, the ratios are 20 and 30, and 20 is used before clamping.
    const double zoom = PreviewGeometry::clampZoom(
        std::min(preview->width() / frame.width(), preview->height() / frame.height()));
    QCOMPARE(preview->zoomFactor(), zoom);
    // The zoom alone would not reveal a shifted view, so the middle of the widget must also map to
    // the middle of the frame.
    const QPointF centre = preview->widgetToImage(QPointF(preview->width(), preview->height()) / 2);
    QVERIFY2(qAbs(centre.x() - frame.center().x()) < 1e-6
            && qAbs(centre.y() - frame.center().y()) < 1e-6,
        qPrintable(QStringLiteral("centre %1, %2").arg(centre.x()).arg(centre.y())));
}

void TestMainWindowPreview::overlayColours_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QList<QPoint>>("probes");
    QTest::addColumn<QList<int>>("colours"); // overlay colour per probe; -1 for none

    // Probes are x, y points near the middle of each square, well away from the edges.
    const QPoint r0(15, 15);
    const QPoint r1(35, 15);
    const QPoint r2(55, 15);
    const QPoint r5(115, 15);
    const QPoint r6(135, 15);
    const QPoint contour(50, 50);
    const QPoint parallelFirst(50, 60);
    const QPoint parallelSecond(50, 70);
    const QPoint polygon(50, 80);
    // The image takes no colour: the first region after it has colour 0. The probe on r2, which is
    // not selected, must show the bare image.
    QTest::newRow("image and two regions")
        << "img,r0,r1" << QList<QPoint>{r0, r1, r2} << QList<int>{0, 1, -1};
    // Colours are counted across the kinds of overlay, and both lines of a parallel pair share
    // one.
    QTest::newRow("region, contour and parallel")
        << "r0,cont,par" << QList<QPoint>{r0, contour, parallelFirst, parallelSecond}
        << QList<int>{0, 1, 2, 2};
    // Colours follow the drawing order, not the selection: the contour is selected second and
    // still gets colour 0.
    QTest::newRow("contour before polygon")
        << "poly,cont" << QList<QPoint>{contour, polygon} << QList<int>{0, 1};
    // The sixth region has the last colour, index 5, and the seventh starts again at 0.
    QTest::newRow("seven regions")
        << "r0,r1,r2,r3,r4,r5,r6" << QList<QPoint>{r0, r1, r5, r6} << QList<int>{0, 1, 5, 0};
    // Both squares of "pair" belong to one row and share colour 1, since colours go by row here
    // and not by object.
    QTest::newRow("a bundle keeps one colour")
        << "r0,pair" << QList<QPoint>{r0, QPoint(15, 35), QPoint(35, 35)} << QList<int>{0, 1, 1};
    QTest::newRow("one region row") << "r2" << QList<QPoint>{r2, r0} << QList<int>{0, -1};
}

void TestMainWindowPreview::overlayColours()
{
    QFETCH(QString, selection);
    QFETCH(QList<QPoint>, probes);
    QFETCH(QList<int>, colours);

    open(standardRows());
    select("img"); // fixes the canvas, so that every selection uses image coordinates
    select(selection);

    // Compares whole labels after splitting, so img2 would not be mistaken for img.
    const bool onImage = selection.split(',').contains("img");
    QCOMPARE(window->imagePreview->isSyntheticCanvas(), !onImage);
    // The image is filled with 0, which is opaque black; a synthetic canvas is transparent. The
    // same overlay blends to different values on the two.
    const QColor base = onImage ? QColor(Qt::black) : QColor(Qt::transparent);
    const QImage snapshot = window->imagePreview->renderFlattenedSnapshot();
    QCOMPARE(snapshot.size(), QSize(640, 480));
    for (qsizetype i = 0; i < probes.size(); ++i) {
        const QColor expected
            = colours.at(i) < 0 ? base : blended(base, kOverlayColors.at(colours.at(i)));
        const QColor actual = snapshot.pixelColor(probes.at(i));
        QVERIFY2(isNear(actual, expected),
            qPrintable(QStringLiteral("probe %1: %2, expected %3")
                           .arg(i)
                           .arg(describe(actual), describe(expected))));
    }
}

// Checks the painting in the widget itself, since the other colour tests read the flattened
// snapshot, which could be right while the screen is not.
void TestMainWindowPreview::overlayIsDrawnOnScreen()
{
    QJsonArray rows = standardRows();
    rows.append(iconic("gray", {imageObject(40, 30, "gray", {100})}));
    // Covers columns 0 to 19 over the full height, so the left half of the image is tinted and the
    // right half is plain.
    rows.append(regionRow("left", 0, 0, 20, 30));
    open(rows);
    select("gray,left");

    ImagePreviewWidget *preview = window->imagePreview;
    QCOMPARE(preview->currentRasterSize(), QSize(40, 30));
    const QImage screen = preview->grab().toImage();
    const auto onScreen = [&](const QPointF &imagePoint) {
        // Maps an image point to the widget by scaling and then shifting. The halves in 10.5 and
        // 30.5 aim at pixel centres, away from borders that would be ambiguous after rounding.
        const QPointF widget = preview->viewOffset() + preview->zoomFactor() * imagePoint;
        return screen.pixelColor(widget.toPoint());
    };
    const QColor gray(100, 100, 100);
    QVERIFY(isNear(onScreen(QPointF(10.5, 15.5)), blended(gray, kOverlayColors.at(0))));
    QVERIFY(isNear(onScreen(QPointF(30.5, 15.5)), gray));
}

void TestMainWindowPreview::mixedBundle_data()
{
    QTest::addColumn<QJsonArray>("objects");
    QTest::addColumn<QSize>("raster");
    QTest::addColumn<bool>("synthetic");
    QTest::addColumn<QString>("pixelInfo"); // at the preview's centre, for an image base
    QTest::addColumn<QList<QPoint>>("probes");
    QTest::addColumn<QList<int>>("colours");

    const QJsonObject region = regionObject(0, 0, 10, 10);
    const QJsonObject contour{{"contour", line(20, 0, 20, 30)}};
    const QJsonObject rgb = imageObject(40, 30, "rgb", {10, 20, 30});
    // Holds three channels of data but states a count of 1, so a preview that follows the image's
    // own count reports gray 10 and not three values.
    QJsonObject rgbWithOneChannel = rgb;
    rgbWithOneChannel.insert("channels", 1);
    // Puts a count of 1 on an object that is no image, to show that the image's channel count is
    // not taken from the first object of the bundle.
    QJsonObject regionWithOneChannel = region;
    regionWithOneChannel.insert("channels", 1);
    QJsonObject grayImage = imageObject(40, 30, "gray", {0});
    // The first point lies in the region, the second on the contour at row 20.
    const QList<QPoint> probes{QPoint(5, 5), QPoint(15, 20)};

    QTest::newRow("image, region and contour")
        << QJsonArray{grayImage, region, contour} << QSize(40, 30) << false << "gray 0" << probes
        << QList<int>{0, 1};
    // The image forms the base even though it comes last, and the overlays before it are still
    // drawn on top.
    QTest::newRow("image third, gray by its own count")
        << QJsonArray{region, contour, rgbWithOneChannel} << QSize(40, 30) << false << "gray 10"
        << probes << QList<int>{0, 1};
    QTest::newRow("image third, colour by its own count")
        << QJsonArray{regionWithOneChannel, contour, rgb} << QSize(40, 30) << false
        << "R 10  G 20  B 30" << probes << QList<int>{0, 1};
    // The first image wins. The second takes no colour either, so the region after it gets colour
    // 0.
    QTest::newRow("second image not drawn")
        << QJsonArray{rgb, grayImage, region} << QSize(40, 30) << false << "R 10  G 20  B 30"
        << QList<QPoint>{QPoint(5, 5)} << QList<int>{0};
    // Inside a mixed bundle each object has a colour of its own, unlike a bundle of regions. The
    // two lines of the parallel are one object and share colour 1.
    QTest::newRow("overlays only")
        << QJsonArray{region, parallelObject(line(20, 0, 20, 30), line(25, 0, 25, 30))}
        << QSize(640, 480) << true << ""
        << QList<QPoint>{QPoint(5, 5), QPoint(15, 20), QPoint(15, 25)} << QList<int>{0, 1, 1};
    // The object that fails is passed over without using up a colour, so the contour gets colour
    // 0.
    QTest::newRow("broken object skipped")
        << QJsonArray{QJsonObject{{"error", "damaged"}}, contour} << QSize(640, 480) << true << ""
        << QList<QPoint>{QPoint(15, 20)} << QList<int>{0};
    QTest::newRow("nothing drawable") << QJsonArray{QJsonObject{{"error", "damaged"}}} << QSize()
                                      << false << "" << QList<QPoint>{} << QList<int>{};
}

void TestMainWindowPreview::mixedBundle()
{
    QFETCH(QJsonArray, objects);
    QFETCH(QSize, raster);
    QFETCH(bool, synthetic);
    QFETCH(QString, pixelInfo);
    QFETCH(QList<QPoint>, probes);
    QFETCH(QList<int>, colours);

    QJsonArray rows = standardRows();
    rows.append(iconic("bundle", objects, {{"class", "mixed"}}));
    open(rows);
    // Gives the rows without an image a canvas of 640 by 480 and leaves a picture for the last row
    // to remove.
    select("img");
    select("bundle");

    ImagePreviewWidget *preview = window->imagePreview;
    QCOMPARE(preview->currentRasterSize(), raster.isValid() ? raster : QSize());
    QCOMPARE(preview->isSyntheticCanvas(), synthetic);
    QVERIFY(window->iconicNode == nullptr);
    QVERIFY(!window->nextObjectAction->isEnabled());
    if (!raster.isValid()) {
        QVERIFY(window->previewNodes.empty());
        QVERIFY(previewShows(showMessage, QStringLiteral("No preview available")));
        // With no raster there are no pixels to probe, and the comparison above has already
        // changed the preview.
        return;
    }
    QCOMPARE(previewLabels(), QStringList{"bundle"});
    // An image in the bundle sets the reference canvas to its own size; overlays alone keep the
    // one set by img.
    QCOMPARE(window->referenceCanvasSize, raster);
    if (!synthetic)
        QVERIFY2(pixelInfoAtCentre().endsWith(": " + pixelInfo), qPrintable(pixelInfoAtCentre()));
    // The bottom right pixel of the 40 by 30 image is clear of all overlays: the region ends at
    // column 9 and the contour runs along row 20. It therefore gives the plain colour of whichever
    // image is the base.
    const QColor base = synthetic ? QColor(Qt::transparent) : snapshotPixel(QPoint(39, 29));
    for (qsizetype i = 0; i < probes.size(); ++i) {
        const QColor expected = blended(base, kOverlayColors.at(colours.at(i)));
        const QColor actual = snapshotPixel(probes.at(i));
        QVERIFY2(isNear(actual, expected),
            qPrintable(QStringLiteral("probe %1: %2, expected %3")
                           .arg(i)
                           .arg(describe(actual), describe(expected))));
    }
}

void TestMainWindowPreview::newDocumentForgetsReferenceCanvas()
{
    open(standardRows());
    select("img");
    QCOMPARE(window->referenceCanvasSize, QSize(640, 480));

    // The first row is a control, so opening this document selects nothing that could set a new
    // canvas and hide an old one left in place.
    open({control("first", {1}), regionRow("block", 100, 200, 100, 40)}, "other.hdict");
    QVERIFY(!window->hasReferenceCanvas);
    select("block");
    // The region's own bounds are used, as for a first selection; a remembered canvas would give
    // 640 by 480 with the origin at (0, 0).
    QCOMPARE(window->referenceCanvasSize, QSize(100, 40));
    QCOMPARE(window->referenceCanvasOrigin, QPointF(200, 100));
}

void TestMainWindowPreview::decodingShowsWaitCursor_data()
{
    // selection: rows to select after opening (none: the row the opening selects); steps as in
    // bundleStepping. The document opens with an image in its first row.
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("pathImage");
    // An empty selection is also the sign for the test to watch the opening itself.
    QTest::newRow("first row on opening") << QString() << QString() << false;
    QTest::newRow("image row") << "img" << QString() << false;
    QTest::newRow("overlay on an image") << "img,block" << QString() << false;
    QTest::newRow("overlays only") << "block,hline" << QString() << false;
    QTest::newRow("mixed bundle") << "mixedimg" << QString() << false;
    QTest::newRow("next object") << "three"
                                 << "n" << false;
    QTest::newRow("path image") << "path" << QString() << true;
}

void TestMainWindowPreview::decodingShowsWaitCursor()
{
    QFETCH(QString, selection);
    QFETCH(QString, steps);
    QFETCH(bool, pathImage);

    QVERIFY(
        FixtureControl::writeFixture(dir->filePath("pic.png"), document({imageRow("i", 32, 24)})));
    QJsonArray rows = standardRows();
    // Opening selects the first row, and an image there makes the opening extract something for
    // the hook to see.
    rows.prepend(imageRow("lead", 30, 20));
    rows.append(iconic("three", {imageObject(10, 5), imageObject(20, 5), imageObject(30, 5)}));
    rows.append(control("path", {"pic.png"}));
    // Set before opening, so the box already has its value when the path row is selected.
    window->pathImageCheckBox->setChecked(pathImage);
    CursorWatch watch;
    // Installed before the opening only when that is what the row tests. Otherwise it waits until
    // after open(), so that extractions of the first row are not counted.
    if (selection.isEmpty())
        fixture.setCallHook(watchCursor, &watch);
    open(rows);
    if (!selection.isEmpty()) {
        fixture.setCallHook(watchCursor, &watch);
        select(selection);
    }
    for (const QChar step : steps) {
        if (step == 'n')
            window->nextObjectAction->trigger();
    }
    // Removes the hook while the watch is still alive, as the fixture outlives this local variable
    // and holds a pointer to it.
    fixture.setCallHook(nullptr, nullptr);

    QVERIFY(window->imagePreview->hasRaster());
    // Without at least one extraction the empty list checked next would prove nothing.
    QVERIFY(watch.extractions > 0);
    QCOMPARE(watch.withoutWaitCursor, QStringList());
    // The wait cursor must also be taken down again; an override left behind would stay for the
    // whole application.
    QVERIFY(!QApplication::overrideCursor());
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMainWindowPreview)
#include "tst_mainwindowpreview.moc"
