/*
 * Checks the preview's view arithmetic on plain numbers, with no widget. Each test function runs
 * once per row of the table that its _data function fills. In the fit test the functions are
 * chained as a view needs them: fitFrame() picks the area to show, fitView() turns it into a zoom
 * and an offset, and clampOffset() limits that offset. Throughout, an image point p appears on
 * screen at offset + p * zoom.
 */
#include "PreviewGeometry.h"

#include <QtTest>

using namespace PreviewGeometry;

class TestPreviewGeometry : public QObject
{
    Q_OBJECT

private slots:
    void clampZoomRange_data();
    void clampZoomRange();
    void fitFrameChoice_data();
    void fitFrameChoice();
    void fit_data();
    void fit();
    void offsetLimits_data();
    void offsetLimits();
    void pixelsInView_data();
    void pixelsInView();
};

void TestPreviewGeometry::clampZoomRange_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("clamped");

    QTest::newRow("below minimum") << 0.015 << 0.02;
    QTest::newRow("minimum") << 0.02 << 0.02;
    QTest::newRow("inside") << 1.5 << 1.5;
    QTest::newRow("maximum") << 64.0 << 64.0;
    QTest::newRow("above maximum") << 150.0 << 64.0;
}

void TestPreviewGeometry::clampZoomRange()
{
    QFETCH(double, zoom);
    QFETCH(double, clamped);
    QCOMPARE(clampZoom(zoom), clamped);
}

void TestPreviewGeometry::fitFrameChoice_data()
{
    QTest::addColumn<QSize>("raster");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QRectF>("frame");

    QTest::newRow("no bounds: whole raster")
        << QSize(640, 480) << QRectF() << QRectF(0, 0, 640, 480);
    // A tenth of 20 x 10 is 2 and 1, both under 5, so 5 is added on each side: 100 - 5 = 95 and 20
    // + 10 = 30.
    QTest::newRow("small bounds: margins raised to 5")
        << QSize(640, 480) << QRectF(100, 100, 20, 10) << QRectF(95, 95, 30, 20);
    // The frame may reach beyond the raster: margins of 20 and 10 put its corner at (-20, -10).
    QTest::newRow("large bounds: a tenth each side")
        << QSize(640, 480) << QRectF(0, 0, 200, 100) << QRectF(-20, -10, 240, 120);
    // Each axis picks its own margin: 300 / 10 = 30 across, but 30 / 10 = 3 is raised to 5 down.
    QTest::newRow("mixed margins")
        << QSize(640, 480) << QRectF(10, 20, 300, 30) << QRectF(-20, 15, 360, 40);
    QTest::newRow("zero-height bounds: whole raster")
        << QSize(64, 32) << QRectF(1, 1, 10, 0) << QRectF(0, 0, 64, 32);
    QTest::newRow("negative-width bounds: whole raster")
        << QSize(64, 32) << QRectF(1, 1, -10, 5) << QRectF(0, 0, 64, 32);
}

void TestPreviewGeometry::fitFrameChoice()
{
    QFETCH(QSize, raster);
    QFETCH(QRectF, bounds);
    QFETCH(QRectF, frame);
    QCOMPARE(fitFrame(raster, bounds), frame);
}

void TestPreviewGeometry::fit_data()
{
    QTest::addColumn<QSize>("raster");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("offset");

    // The smaller of 500 / 10000 and 400 / 10000 is 0.04. The image is then 400 wide, which leaves
    // (500 - 400) / 2 = 50 on the left.
    QTest::newRow("large image, limited by height")
        << QSize(10000, 10000) << QRectF() << QSize(500, 400) << 0.04 << QPointF(50, 0);
    // Fitting needs 300 / 20000 = 0.015, below the minimum. At 0.02 the image is 400 wide and
    // overhangs by 50 on each side.
    QTest::newRow("huge image clamped to 0.02, overhanging")
        << QSize(20000, 20000) << QRectF() << QSize(300, 300) << 0.02 << QPointF(-50, -50);
    // 300 / 2 = 150 is cut to 64, so the image is 128 wide: (400 - 128) / 2 = 136 and (300 - 128)
    // / 2 = 86.
    QTest::newRow("tiny image clamped to 64")
        << QSize(2, 2) << QRectF() << QSize(400, 300) << 64.0 << QPointF(136, 86);
    QTest::newRow("limited by width")
        << QSize(800, 100) << QRectF() << QSize(400, 300) << 0.5 << QPointF(0, 125);
    // The frame is 30 x 20 about (110, 105), and both axes give zoom 20. Its centre goes to the
    // widget's centre: 300 - 110 * 20 = -1900 and 200 - 105 * 20 = -1900.
    QTest::newRow("content bounds framed") << QSize(640, 480) << QRectF(100, 100, 20, 10)
                                           << QSize(600, 400) << 20.0 << QPointF(-1900, -1900);
    QTest::newRow("content bounds at the zoom limit")
        << QSize(640, 480) << QRectF(100, 100, 20, 10) << QSize(3000, 2000) << 64.0
        << QPointF(1500 - 110 * 64, 1000 - 105 * 64);
}

void TestPreviewGeometry::fit()
{
    QFETCH(QSize, raster);
    QFETCH(QRectF, bounds);
    QFETCH(QSize, widget);
    QFETCH(double, zoom);
    QFETCH(QPointF, offset);

    const View view = fitView(fitFrame(raster, bounds), widget);
    QCOMPARE(view.zoom, zoom);
    // The clamp gets the whole raster, not the frame. The centred offsets in the table lie within
    // its limits, so it must leave them as they are.
    QCOMPARE(clampOffset(view.offset, raster, view.zoom, widget), offset);
}

void TestPreviewGeometry::offsetLimits_data()
{
    QTest::addColumn<QSize>("raster");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QPointF>("clamped");

    // 100 x 50 at zoom 2 is 200 x 100 on screen.
    const QSize raster(100, 50);
    const QSize widget(400, 300);
    QTest::newRow("smaller: inside stays")
        << raster << 2.0 << widget << QPointF(30, 40) << QPointF(30, 40);
    QTest::newRow("smaller: not past left/top")
        << raster << 2.0 << widget << QPointF(-5, -1) << QPointF(0, 0);
    // The largest offset is the room left over: 400 - 200 = 200 across and 300 - 100 = 200 down.
    QTest::newRow("smaller: not past right/bottom")
        << raster << 2.0 << widget << QPointF(500, 900) << QPointF(200, 200);
    // At zoom 10 it is 1000 x 500: one pixel column/row (10 screen pixels) stays in view.
    QTest::newRow("larger: inside stays")
        << raster << 10.0 << widget << QPointF(-300, -100) << QPointF(-300, -100);
    // The last column and row stay in view: 10 - 1000 = -990 and 10 - 500 = -490.
    QTest::newRow("larger: dragged far left/up")
        << raster << 10.0 << widget << QPointF(-5000, -5000) << QPointF(-990, -490);
    // The first column and row stay in view: 400 - 10 = 390 and 300 - 10 = 290.
    QTest::newRow("larger: dragged far right/down")
        << raster << 10.0 << widget << QPointF(5000, 5000) << QPointF(390, 290);
    QTest::newRow("exactly widget-sized counts as larger")
        << QSize(200, 150) << 2.0 << widget << QPointF(-500, 500) << QPointF(-398, 298);
    // The pixel is 64 wide, so the lower limit 64 - 64 = 0 lies above the upper limit 30 - 64 =
    // -34. The upper one wins on both axes.
    QTest::newRow("one pixel wider than the widget")
        << QSize(1, 1) << 64.0 << QSize(30, 30) << QPointF(0, -100) << QPointF(-34, -34);
}

void TestPreviewGeometry::offsetLimits()
{
    QFETCH(QSize, raster);
    QFETCH(double, zoom);
    QFETCH(QSize, widget);
    QFETCH(QPointF, offset);
    QFETCH(QPointF, clamped);
    QCOMPARE(clampOffset(offset, raster, zoom, widget), clamped);
}

void TestPreviewGeometry::pixelsInView_data()
{
    QTest::addColumn<QSize>("raster");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QRect>("pixels");

    const QSize big(10000, 10000);
    QTest::newRow("whole raster in view")
        << QSize(4, 3) << QPointF(30, 35) << 10.0 << QRect(0, 0, 4, 3);
    // 320000 / 64 = 5000 is the first column, and 400 / 64 = 6.25 columns reach into seven.
    QTest::newRow("zoomed into the middle")
        << big << QPointF(-320000, -160000) << 64.0 << QRect(5000, 2500, 7, 5);
    // The view spans columns 10.5 to 50.5, which reach into 10 to 50, so 41 of them. Rows 0.3 to
    // 30.3 reach into 31.
    QTest::newRow("fractional edges round outwards")
        << big << QPointF(-105, -3) << 10.0 << QRect(10, 0, 41, 31);
    // The raster starts 50 into the view, so (400 - 50) / 0.04 = 8750 columns and 300 / 0.04 =
    // 7500 rows are in sight.
    QTest::newRow("cut off at the viewport")
        << big << QPointF(50, 0) << 0.04 << QRect(0, 0, 8750, 7500);
    QTest::newRow("entirely off to the right")
        << QSize(10, 10) << QPointF(450, 0) << 1.0 << QRect();
}

void TestPreviewGeometry::pixelsInView()
{
    QFETCH(QSize, raster);
    QFETCH(QPointF, offset);
    QFETCH(double, zoom);
    QFETCH(QRect, pixels);
    // The viewport is the same 400 x 300 for each row of the table, so the expected numbers depend
    // on it.
    QCOMPARE(visiblePixels(raster, offset, zoom, QRectF(0, 0, 400, 300)), pixels);
}

QTEST_GUILESS_MAIN(TestPreviewGeometry)
#include "tst_previewgeometry.moc"
