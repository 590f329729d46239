/*
 * Drives a live preview widget through Qt Test and pins down its view arithmetic: fitting a
 * raster, zooming about a fixed point, dragging within limits, and keeping the view when content
 * is replaced. Every test row starts from its own shown 400 x 300 widget, so no zoom, offset or
 * fit mode carries over. Tests act through setters or synchronously delivered mouse and wheel
 * events, then read back zoom, offset and signal counts. The expected numbers follow from widget
 * position = offset + image position * zoom, where the offset is the raster's top-left corner in
 * widget coordinates.
 */
#include "ImagePreviewWidget.h"

#include <QtTest>

namespace {

// The default colour has 128 in all three channels, and the readout expected in wheelZoom depends
// on that.
QImage filledImage(const QSize &size, QColor color = Qt::darkGray)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it has to be filled before anything reads a
    // colour from it.
    image.fill(color);
    return image;
}

void sendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button, const QPointF &position)
{
    // The held-button state describes the moment after the event: a release of the left button
    // reports none held, while a press or a drag move reports the button itself.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(
        type, position, widget->mapToGlobal(position), button, buttons, Qt::NoModifier);
    // sendEvent returns after the handler has run, so callers can check the widget at once without
    // spinning the event loop.
    QApplication::sendEvent(widget, &event);
}

// Returns whether the widget took the wheel event, which lets tests tell a zoom from an ignored
// wheel.
bool sendWheel(QWidget *widget, const QPointF &position, const QPoint &angleDelta)
{
    QWheelEvent event(position, widget->mapToGlobal(position), QPoint(), angleDelta, Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    // Cleared first so that a true result can come only from the handling of the event.
    event.setAccepted(false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name plus
// _data, which supplies its rows. Renaming one of a pair without the other breaks the link.
class TestPreviewView : public QObject
{
    Q_OBJECT

private slots:
    // init and cleanup run around each data row, not just around each test function.
    void init();
    void cleanup();

    void fitOnShow_data();
    void fitOnShow();
    void syntheticCanvasFitsContentOnRequest();
    void explicitZoom_data();
    void explicitZoom();
    void wheelZoom_data();
    void wheelZoom();
    void panning_data();
    void panning();
    void fitModeAcrossResizes();
    void viewKeptForSameSize_data();
    void viewKeptForSameSize();
    void keptViewStaysInLimits();
    void nothingShownIgnoresViewChanges();

private:
    // Owned by the test: created in init, deleted in cleanup and null in between.
    ImagePreviewWidget *preview = nullptr;
};

void TestPreviewView::init()
{
    preview = new ImagePreviewWidget;
    preview->resize(400, 300);
    preview->show();
    // Geometry is settled only once the window is on screen, so the size check has to come after
    // this wait.
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    // Expected zooms and offsets are worked out from this size; a window system that imposed
    // another one would make them meaningless, so the run stops here.
    QCOMPARE(preview->size(), QSize(400, 300));
}

void TestPreviewView::cleanup()
{
    delete preview;
    preview = nullptr;
}

// Expected zoom is min(widget width / raster width, widget height / raster height), held within
// 0.02 to 64. The offset then centres the result: 10000 * 0.04 = 400 fills the height and leaves
// (500 - 400) / 2 = 50 at the left.
void TestPreviewView::fitOnShow_data()
{
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSize>("raster");
    QTest::addColumn<bool>("synthetic");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("offset");

    // Large rasters are synthetic canvases, which hold no pixels.
    QTest::newRow("10000 x 10000 in 500 x 400")
        << QSize(500, 400) << QSize(10000, 10000) << true << 0.04 << QPointF(50, 0);
    // The plain fit would be 300 / 20000 = 0.015. At 0.02 the canvas is 400 wide, so centring
    // gives a negative offset of (300 - 400) / 2 = -50.
    QTest::newRow("20000 x 20000 clamped to 0.02")
        << QSize(300, 300) << QSize(20000, 20000) << true << 0.02 << QPointF(-50, -50);
    QTest::newRow("2 x 2 image clamped to 64")
        << QSize(400, 300) << QSize(2, 2) << false << 64.0 << QPointF(136, 86);
    QTest::newRow("640 x 480 canvas as a whole")
        << QSize(320, 300) << QSize(640, 480) << true << 0.5 << QPointF(0, 30);
    // The scaled width is 0.02, so the offset is (200 - 0.02) / 2 = 99.99: offsets are not rounded
    // to whole pixels.
    QTest::newRow("1 x 100000 image clamped to 0.02, centred")
        << QSize(200, 200) << QSize(1, 100000) << false << 0.02 << QPointF(99.99, -900);
    // With no area to fit into, the ratio would be 0; the view uses zoom 1 and the origin rather
    // than the lower limit.
    QTest::newRow("zero-sized widget falls back to 1:1")
        << QSize(0, 0) << QSize(1, 1) << false << 1.0 << QPointF(0, 0);
}

void TestPreviewView::fitOnShow()
{
    QFETCH(QSize, widget);
    QFETCH(QSize, raster);
    QFETCH(bool, synthetic);
    QFETCH(double, zoom);
    QFETCH(QPointF, offset);

    // Resized before the spy exists and before content is set, so the single signal counted below
    // comes from showing the raster.
    preview->resize(widget);
    QCOMPARE(preview->size(), widget);
    QSignalSpy zoomSpy(preview, &ImagePreviewWidget::zoomFactorChanged);
    if (synthetic)
        preview->setSyntheticCanvas(raster);
    else
        preview->setImage(filledImage(raster), false);

    QVERIFY(preview->hasRaster());
    QCOMPARE(preview->zoomFactor(), zoom);
    QCOMPARE(preview->viewOffset(), offset);
    QCOMPARE(zoomSpy.count(), 1);
    QCOMPARE(zoomSpy.at(0).at(0).toDouble(), zoom);
    // Shown by fitting, the view goes on fitting across resizes.
    QVERIFY(preview->isFitModeActive());
}

void TestPreviewView::syntheticCanvasFitsContentOnRequest()
{
    preview->resize(600, 400);
    preview->setSyntheticCanvas(QSize(640, 480));
    preview->setContentBounds(QRectF(100, 100, 20, 10));
    // The bounds wait for the next fit.
    QCOMPARE(preview->zoomFactor(), 400.0 / 480.0);

    // Fit mode is on since the canvas was shown by fitting; the fit request keeps it on.
    QSignalSpy fitSpy(preview, &ImagePreviewWidget::fitModeChanged);
    QVERIFY(preview->isFitModeActive());
    preview->zoomToFit();
    QCOMPARE(fitSpy.count(), 0);
    QVERIFY(preview->isFitModeActive());
    // (95, 95, 30, 20) framed at min(600 / 30, 400 / 20).
    QCOMPARE(preview->zoomFactor(), 20.0);
    // The widget's centre shows the centre of the bounds, 100 + 20 / 2 and 100 + 10 / 2.
    QCOMPARE(preview->widgetToImage(QPointF(300, 200)), QPointF(110, 105));

    // A new canvas of the same size drops the old bounds: the next fit frames it whole.
    preview->setSyntheticCanvas(QSize(640, 480));
    // Replacing the canvas with one of equal size does not re-fit by itself, even in fit mode.
    QCOMPARE(preview->zoomFactor(), 20.0);
    preview->zoomToFit();
    QCOMPARE(preview->zoomFactor(), 400.0 / 480.0);
}

void TestPreviewView::explicitZoom_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("zoom");

    QTest::newRow("zoom in") << 3.0 << 5.0 << 5.0;
    QTest::newRow("zoom out") << 3.0 << 1.0 << 1.0;
    // Requests beyond a limit are clamped: 80 becomes 64 here, and 0.016 becomes 0.02 in the next
    // row.
    QTest::newRow("in from the maximum") << 64.0 << 64.0 * 1.25 << 64.0;
    QTest::newRow("out from the minimum") << 0.02 << 0.02 / 1.25 << 0.02;
}

void TestPreviewView::explicitZoom()
{
    QFETCH(double, start);
    QFETCH(double, requested);
    QFETCH(double, zoom);

    preview->setImage(filledImage(QSize(100, 100)), false);
    preview->zoomToFit();
    // This first explicit zoom leaves fit mode before the spies are attached, so they see just the
    // second request.
    preview->setZoomFactor(start);
    const QPointF centre(200, 150);
    const QPointF before = preview->widgetToImage(centre);

    QSignalSpy zoomSpy(preview, &ImagePreviewWidget::zoomFactorChanged);
    QSignalSpy fitSpy(preview, &ImagePreviewWidget::fitModeChanged);
    preview->setZoomFactor(requested);
    QCOMPARE(preview->zoomFactor(), zoom);
    // The signal is sent even when clamping leaves the zoom where it was, as in the two limit
    // rows.
    QCOMPARE(zoomSpy.count(), 1);
    QCOMPARE(zoomSpy.at(0).at(0).toDouble(), zoom);
    QCOMPARE(fitSpy.count(), 0); // left already by the first explicit zoom
    QVERIFY(!preview->isFitModeActive());
    if (zoom >= 4.0) // the picture overhangs the widget, so the clamp leaves the centre alone
        QCOMPARE(preview->widgetToImage(centre), before);
}

// The sign of the vertical delta picks the direction and its size is ignored, so each event is one
// step of 1.15. A vertical delta of 0 is not positive and therefore counts as down, which is why a
// purely horizontal wheel zooms out.
void TestPreviewView::wheelZoom_data()
{
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<double>("factor");

    QTest::newRow("one notch up") << QPoint(0, 120) << 1.15;
    QTest::newRow("one notch down") << QPoint(0, -120) << 1.0 / 1.15;
    QTest::newRow("tiny delta is one step") << QPoint(0, 1) << 1.15;
    QTest::newRow("large delta is one step") << QPoint(0, 1200) << 1.15;
    QTest::newRow("horizontal only zooms out") << QPoint(120, 0) << 1.0 / 1.15;
}

void TestPreviewView::wheelZoom()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(double, factor);

    // Fitted at zoom 3 with offset (50, 0); the zoomed view stays clear of the limits.
    preview->setImage(filledImage(QSize(100, 100)), false);
    preview->zoomToFit();
    const QPointF pointer(100, 80);
    // The image point under the pointer is ((100 - 50) / 3, 80 / 3), about (16.67, 26.67). Zooming
    // must keep it there: at 3.45 the offset becomes about (42.5, -12).
    const QPointF before = preview->widgetToImage(pointer);

    QSignalSpy zoomSpy(preview, &ImagePreviewWidget::zoomFactorChanged);
    QSignalSpy fitSpy(preview, &ImagePreviewWidget::fitModeChanged);
    QSignalSpy infoSpy(preview, &ImagePreviewWidget::pixelInfoChanged);
    QVERIFY(sendWheel(preview, pointer, angleDelta));

    QCOMPARE(preview->zoomFactor(), 3.0 * factor);
    QCOMPARE(preview->widgetToImage(pointer), before);
    QCOMPARE(zoomSpy.count(), 1);
    QCOMPARE(zoomSpy.at(0).at(0).toDouble(), 3.0 * factor);
    QCOMPARE(fitSpy.count(), 1);
    QVERIFY(!preview->isFitModeActive());
    QCOMPARE(infoSpy.count(), 1);
    // The wheel refreshes the readout without a mouse move. Coordinates are cut down to the pixel
    // containing the point, so 16.67 and 26.67 read as 16 and 26.
    QCOMPARE(infoSpy.at(0).at(0).toString(), QStringLiteral("(16, 26): R 128  G 128  B 128"));
}

// The limits depend on the scaled size. A picture smaller than the widget stays wholly inside: at
// zoom 2 it is 200 x 100, so both offsets run from 0 to 200. A larger one may leave until one
// image pixel remains: at zoom 10 that pixel is 10 wide, so x runs from -1000 + 10 to 400 - 10.
void TestPreviewView::panning_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QPointF>("offset");

    // 100 x 50 in 400 x 300. At zoom 2 it starts at (100, 100), at zoom 10 at (-300, -100).
    QTest::newRow("small: free inside")
        << 2.0 << QPointF(200, 150) << QPointF(150, 180) << QPointF(50, 130);
    QTest::newRow("small: stops at left and top")
        << 2.0 << QPointF(200, 150) << QPointF(-300, -300) << QPointF(0, 0);
    QTest::newRow("small: stops at right and bottom")
        << 2.0 << QPointF(200, 150) << QPointF(700, 650) << QPointF(200, 200);
    // Rounded, the drag goes from (200, 151) to (211, 151), which moves the view by (11, 0). The
    // raw difference would give (10.1, 0.8).
    QTest::newRow("positions round half away from zero")
        << 2.0 << QPointF(200.4, 150.6) << QPointF(210.5, 151.4) << QPointF(111, 100);
    QTest::newRow("large: one pixel stays at the right and bottom")
        << 10.0 << QPointF(200, 150) << QPointF(-4800, -4850) << QPointF(-990, -490);
    QTest::newRow("large: one pixel stays at the left and top")
        << 10.0 << QPointF(200, 150) << QPointF(5200, 5150) << QPointF(390, 290);
}

void TestPreviewView::panning()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QPointF, offset);

    preview->setImage(filledImage(QSize(100, 50)), false);
    // Fitting first centres the picture, and the zoom then holds the widget's centre, which yields
    // the starting offsets the rows assume.
    preview->zoomToFit();
    preview->setZoomFactor(zoom);

    sendMouse(preview, QEvent::MouseButtonPress, Qt::LeftButton, from);
    QCOMPARE(preview->cursor().shape(), Qt::ClosedHandCursor);
    // Two steps, so that the limit applies on the way and not only at the end.
    sendMouse(preview, QEvent::MouseMove, Qt::LeftButton, (from + to) / 2);
    sendMouse(preview, QEvent::MouseMove, Qt::LeftButton, to);
    sendMouse(preview, QEvent::MouseButtonRelease, Qt::LeftButton, to);
    QCOMPARE(preview->viewOffset(), offset);
    QCOMPARE(preview->cursor().shape(), Qt::ArrowCursor);

    // Without a press the pointer only reads out.
    sendMouse(preview, QEvent::MouseMove, Qt::NoButton, QPointF(0, 0));
    QCOMPARE(preview->viewOffset(), offset);
}

void TestPreviewView::fitModeAcrossResizes()
{
    // Attached before the image is set, because showing it is what turns fit mode on.
    QSignalSpy fitSpy(preview, &ImagePreviewWidget::fitModeChanged);
    preview->setImage(filledImage(QSize(100, 100)), false);
    // Shown by fitting: fit mode is on, and fitting again does not announce it again.
    QCOMPARE(fitSpy.count(), 1);
    preview->zoomToFit();
    preview->zoomToFit();
    QCOMPARE(fitSpy.count(), 1);
    QVERIFY(preview->isFitModeActive());

    preview->resize(800, 600);
    QCOMPARE(preview->zoomFactor(), 6.0);
    // At zoom 6 the picture is 600 x 600, leaving (800 - 600) / 2 = 100 at the left and nothing at
    // the top.
    QCOMPARE(preview->viewOffset(), QPointF(100, 0));

    // A drag moves the fitted view without leaving fit mode; the next resize re-fits.
    sendMouse(preview, QEvent::MouseButtonPress, Qt::LeftButton, QPointF(400, 300));
    sendMouse(preview, QEvent::MouseMove, Qt::LeftButton, QPointF(350, 300));
    sendMouse(preview, QEvent::MouseButtonRelease, Qt::LeftButton, QPointF(350, 300));
    QCOMPARE(preview->viewOffset(), QPointF(50, 0));
    QVERIFY(preview->isFitModeActive());
    preview->resize(500, 500);
    QCOMPARE(preview->zoomFactor(), 5.0);
    QCOMPARE(preview->viewOffset(), QPointF(0, 0));

    // An explicit zoom, unlike a drag, ends fit mode, so the resize below must leave 6.25 alone.
    preview->setZoomFactor(preview->zoomFactor() * 1.25);
    QCOMPARE(fitSpy.count(), 2);
    QCOMPARE(fitSpy.last().at(0).toBool(), false);
    preview->resize(400, 300);
    QCOMPARE(preview->zoomFactor(), 6.25);
    // Only clamped, and the zoomed-in view is inside the limits already.
    QCOMPARE(preview->viewOffset(), QPointF(250 - 312.5, 250 - 312.5));
}

void TestPreviewView::viewKeptForSameSize_data()
{
    QTest::addColumn<QSize>("next");
    QTest::addColumn<bool>("nextSynthetic");
    QTest::addColumn<bool>("messageBetween");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<double>("zoom");

    QTest::newRow("same size image") << QSize(100, 80) << false << false << true << 7.0;
    QTest::newRow("same size canvas") << QSize(100, 80) << true << false << true << 7.0;
    QTest::newRow("same size after a message") << QSize(100, 80) << false << true << true << 7.0;
    // Width and height swapped: the pixel count matches but the size does not, so the view is
    // fitted anew at min(400 / 80, 300 / 100) = 3.
    QTest::newRow("other size image") << QSize(80, 100) << false << false << false << 3.0;
    QTest::newRow("other size canvas after a message")
        << QSize(150, 20) << true << true << false << 400.0 / 150.0;
}

void TestPreviewView::viewKeptForSameSize()
{
    QFETCH(QSize, next);
    QFETCH(bool, nextSynthetic);
    QFETCH(bool, messageBetween);
    QFETCH(bool, kept);
    QFETCH(double, zoom);

    preview->setImage(filledImage(QSize(100, 80)), false);
    preview->setZoomFactor(7.0);
    // The drag moves the view off centre. Without it, a view that was wrongly centred again at
    // zoom 7 would have the same offset as a kept one.
    sendMouse(preview, QEvent::MouseButtonPress, Qt::LeftButton, QPointF(10, 10));
    sendMouse(preview, QEvent::MouseMove, Qt::LeftButton, QPointF(40, 30));
    sendMouse(preview, QEvent::MouseButtonRelease, Qt::LeftButton, QPointF(40, 30));
    const QPointF offset = preview->viewOffset();

    if (messageBetween) {
        QSignalSpy zoomSpy(preview, &ImagePreviewWidget::zoomFactorChanged);
        // A message removes the raster but keeps zoom and offset, and announces the unchanged zoom
        // once. The next raster is still compared with the size shown before the message.
        preview->setMessage(QStringLiteral("nothing"));
        QVERIFY(!preview->hasRaster());
        QCOMPARE(zoomSpy.count(), 1);
        QCOMPARE(zoomSpy.at(0).at(0).toDouble(), 7.0);
        QCOMPARE(preview->viewOffset(), offset);
    }
    if (nextSynthetic)
        preview->setSyntheticCanvas(next);
    else
        preview->setImage(filledImage(next, Qt::red), false);

    QCOMPARE(preview->currentRasterSize(), next);
    QCOMPARE(preview->zoomFactor(), zoom);
    if (kept)
        QCOMPARE(preview->viewOffset(), offset);
}

void TestPreviewView::keptViewStaysInLimits()
{
    // 100 x 80 at 1:1 in 400 x 300, dragged to the bottom-right limit (300, 220); a message
    // arrives mid-drag, the drag goes on and the widget shrinks before the same size returns.
    preview->setImage(filledImage(QSize(100, 80)), false);
    preview->setZoomFactor(1.0);
    sendMouse(preview, QEvent::MouseButtonPress, Qt::LeftButton, QPointF(10, 10));
    sendMouse(preview, QEvent::MouseMove, Qt::LeftButton, QPointF(400, 400));
    // The drag asks for 390 more in each direction, but the offset stops at 400 - 100 and 300 -
    // 80.
    QCOMPARE(preview->viewOffset(), QPointF(300, 220));
    preview->setMessage(QStringLiteral("loading"));
    sendMouse(preview, QEvent::MouseMove, Qt::LeftButton, QPointF(2000, 2000));
    sendMouse(preview, QEvent::MouseButtonRelease, Qt::LeftButton, QPointF(2000, 2000));
    preview->resize(150, 100);

    preview->setImage(filledImage(QSize(100, 80)), false);
    QCOMPARE(preview->zoomFactor(), 1.0);
    // The kept offset (300, 220) would lie outside the shrunken widget, so it is limited again to
    // 150 - 100 and 100 - 80 while the zoom stays.
    QCOMPARE(preview->viewOffset(), QPointF(50, 20));
}

void TestPreviewView::nothingShownIgnoresViewChanges()
{
    preview->setImage(filledImage(QSize(100, 100)), false);
    preview->setZoomFactor(5.0);
    // Clearing keeps the last zoom and offset; the checks below compare against these leftovers.
    preview->clear();
    const QPointF offset = preview->viewOffset();

    QSignalSpy zoomSpy(preview, &ImagePreviewWidget::zoomFactorChanged);
    preview->setZoomFactor(2.0);
    QVERIFY(!sendWheel(preview, QPointF(10, 10), QPoint(0, 120)));
    sendMouse(preview, QEvent::MouseButtonPress, Qt::LeftButton, QPointF(10, 10));
    // With nothing shown a press starts no drag, so the closed hand does not appear and the
    // following move has no effect.
    QCOMPARE(preview->cursor().shape(), Qt::ArrowCursor);
    sendMouse(preview, QEvent::MouseMove, Qt::LeftButton, QPointF(60, 60));
    sendMouse(preview, QEvent::MouseButtonRelease, Qt::LeftButton, QPointF(60, 60));
    QCOMPARE(zoomSpy.count(), 0);
    QCOMPARE(preview->zoomFactor(), 5.0);
    QCOMPARE(preview->viewOffset(), offset);

    // A fit with nothing to show falls back to 1:1 at the origin.
    preview->zoomToFit();
    // Unlike the ignored requests above, a fit does act on an empty view and reports its new zoom.
    QCOMPARE(zoomSpy.count(), 1);
    QCOMPARE(preview->zoomFactor(), 1.0);
    QCOMPARE(preview->viewOffset(), QPointF(0, 0));
}

// Provides main with the application object that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestPreviewView)
#include "tst_previewview.moc"
