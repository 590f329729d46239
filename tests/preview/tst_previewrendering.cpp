/*
 * Checks what ImagePreviewWidget really paints and reports. Each test gives a fresh, shown widget
 * a size, then an image or an empty canvas, then mostly overlays and a zoom, and grabs the result
 * to compare it pixel by pixel with computed colours or with a picture painted plainly. Others
 * send mouse events and read the signals, or look up the child labels and buttons by name. The
 * order matters: a new raster is fitted to the current widget size and drops earlier overlays, and
 * the offset is read once size, raster and zoom are set.
 */
#include "ImagePreviewWidget.h"

#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QToolButton>
#include <QtTest>

namespace {

// RGB32 makes each pixel opaque, so it can be compared as one number with QColor::rgb(), whose
// alpha is 255.
QImage grabbed(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Read from the widget's own palette, as the base colour depends on the platform's theme.
QRgb baseColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::Base).rgb();
}

// sendEvent() delivers at once, so the widget has handled the move when this returns and a signal
// spy can be read on the next line. The real cursor stays where it is, and the position may be
// fractional.
void moveTo(QWidget *widget, const QPointF &position)
{
    QMouseEvent event(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QImage noiseImage(const QSize &size, QImage::Format format)
{
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed gives the same noise in each run. Neighbouring pixels hardly ever match, so a
    // picture that is off by one source pixel shows up in a comparison.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        // Writing whole QRgb values is right for RGB32, which has four bytes per pixel. Other
        // formats are reached by converting the finished image.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image.convertToFormat(format);
}

// Share of the way from the background to the ink, 0 to 1, measured on one channel.
double coverage(QRgb pixel, QRgb background, QRgb ink)
{
    // The two reference colours must differ in green, or this divides by zero. From white to
    // black, a green value of 64 gives (64 - 255) / (0 - 255), about 0.75.
    return double(qGreen(pixel) - qGreen(background)) / (qGreen(ink) - qGreen(background));
}

// The device pixels that a rectangle in device coordinates reaches into.
QRect reachedPixels(const QRectF &area)
{
    // The QRect corners are inclusive, hence the - 1: an area from 1.5 to 3.0 reaches into pixels
    // 1 and 2, and pixel 3 is only touched at its edge.
    return QRect(QPoint(qFloor(area.left()), qFloor(area.top())),
        QPoint(qCeil(area.right()) - 1, qCeil(area.bottom()) - 1));
}

// The runs of a ring about pixel (0, 0): the pixels farther than inner and at most outer away,
// one rectangle of one row per run.
QList<QRect> ringRuns(int outer, int inner)
{
    QList<QRect> runs;
    for (int dy = -outer; dy <= outer; ++dy) {
        int start = 0;
        bool open = false;
        // The scan goes one column past outer, where inside is false, so a run still open at the
        // rim gets closed and stored.
        for (int dx = -outer; dx <= outer + 1; ++dx) {
            // Squared distances keep the test in whole numbers. With outer 5 and inner 3, row 0
            // takes -5, -4, 4 and 5, because 16 is above 9 and 25 is not above 25; that makes two
            // runs of two pixels.
            const int distance = dx * dx + dy * dy;
            const bool inside
                = dx <= outer && distance <= outer * outer && distance > inner * inner;
            if (inside && !open)
                start = dx;
            if (!inside && open)
                runs.append(QRect(start, dy, dx - start, 1));
            open = inside;
        }
    }
    return runs;
}

// A closed contour about the centre of pixel (0, 0): its last point repeats its first.
QList<QPointF> circlePoints(double radius)
{
    constexpr int kSteps = 16;
    QList<QPointF> points;
    for (int i = 0; i <= kSteps; ++i) {
        // The remainder brings the last step back to angle 0, so the last point equals the first
        // exactly. The sine of a rounded full turn would be slightly off zero.
        const double angle = 2.0 * M_PI * (i % kSteps) / kSteps;
        points.append(QPointF(radius * std::cos(angle), radius * std::sin(angle)));
    }
    return points;
}

} // namespace

class TestPreviewRendering : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void regionRuns_data();
    void regionRuns();
    void translucentRegionIsEven_data();
    void translucentRegionIsEven();
    void smallObjectsStayVisible_data();
    void smallObjectsStayVisible();
    void contourBreaksAtUnplaceablePoints_data();
    void contourBreaksAtUnplaceablePoints();
    void extremeRasters_data();
    void extremeRasters();
    void contourThroughPixelCentres_data();
    void contourThroughPixelCentres();
    void longContourMatchesPlainPolyline_data();
    void longContourMatchesPlainPolyline();
    void pixelGrid_data();
    void pixelGrid();
    void checkerboardUnderTransparentPixels_data();
    void checkerboardUnderTransparentPixels();
    void visiblePartMatchesWholeImage_data();
    void visiblePartMatchesWholeImage();
    void messageCentred();
    void pixelReadout_data();
    void pixelReadout();
    void readoutEmptiesOnLeaveAndWithoutRaster();
    void objectIndicator_data();
    void objectIndicator();
    void pathIndicatorElided();
    void snapshot_data();
    void snapshot();

private:
    ImagePreviewWidget *preview = nullptr;
};

// Runs before each row of each test. A test that does not resize relies on the 200 x 200 set here,
// and isVisible() on a child is true only once the widget is shown.
void TestPreviewRendering::init()
{
    preview = new ImagePreviewWidget;
    preview->resize(200, 200);
    preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(preview));
}

// Runs after a failed row as well, so neither the widget nor its state reaches the next one.
void TestPreviewRendering::cleanup()
{
    delete preview;
    preview = nullptr;
}

void TestPreviewRendering::regionRuns_data()
{
    QTest::addColumn<QList<qint32>>("rows");
    QTest::addColumn<QList<qint32>>("starts");
    QTest::addColumn<QList<qint32>>("ends");
    QTest::addColumn<QList<QRect>>("covered");

    // At zoom 10, row 5 with columns 2 to 4 covers x from 20 to 50 at y 50, and row 6 with column
    // 3 covers the single square at (30, 60).
    const QList<QRect> twoRuns{QRect(20, 50, 30, 10), QRect(30, 60, 10, 10)};
    QTest::newRow("two runs, end columns inclusive")
        << QList<qint32>{5, 6} << QList<qint32>{2, 3} << QList<qint32>{4, 3} << twoRuns;
    // The third row number has no start to go with it, so the shortest list sets the count at two
    // runs.
    QTest::newRow("unequal lists draw the runs all three describe")
        << QList<qint32>{5, 6, 9} << QList<qint32>{2, 3} << QList<qint32>{4, 3, 7} << twoRuns;
    // The third run starts at 9 and ends at 1. Unlike a run of one pixel, it must leave no mark at
    // all.
    QTest::newRow("a run ending before it starts is skipped")
        << QList<qint32>{5, 6, 8} << QList<qint32>{2, 3, 9} << QList<qint32>{4, 3, 1} << twoRuns;
    // Columns -5 to 0 keep only column 0, columns 18 to 30 stop at the widget's edge at x 200, and
    // row 40 would start at y 400, out of sight.
    QTest::newRow("runs beyond the raster are cut off at the widget")
        << QList<qint32>{0, 19, 40} << QList<qint32>{-5, 18, 0} << QList<qint32>{0, 30, 5}
        << QList<QRect>{QRect(0, 0, 10, 10), QRect(180, 190, 20, 10)};
    // The width of this run, and its end column plus one, do not fit in 32 bits. It still has to
    // fill row 5 from edge to edge, while the run in the largest row stays out of view.
    QTest::newRow("a run over the whole int range")
        << QList<qint32>{5, std::numeric_limits<qint32>::max()}
        << QList<qint32>{std::numeric_limits<qint32>::min(), 0}
        << QList<qint32>{std::numeric_limits<qint32>::max(), 5}
        << QList<QRect>{QRect(0, 50, 200, 10)};
    QTest::newRow("no runs") << QList<qint32>{} << QList<qint32>{} << QList<qint32>{}
                             << QList<QRect>{};
}

void TestPreviewRendering::regionRuns()
{
    QFETCH(QList<qint32>, rows);
    QFETCH(QList<qint32>, starts);
    QFETCH(QList<qint32>, ends);
    QFETCH(QList<QRect>, covered);

    // A 20 x 20 canvas in 200 x 200 sits at zoom 10 and offset (0, 0), with no grid.
    preview->setSyntheticCanvas(QSize(20, 20));
    // The expected rectangles are in device pixels for exactly this zoom and offset, so a
    // different fit fails here and not as a puzzling pixel error.
    QCOMPARE(preview->zoomFactor(), 10.0);
    QCOMPARE(preview->viewOffset(), QPointF(0, 0));
    const QColor red(Qt::red);
    preview->setOverlays({OverlayRegion{rows, starts, ends, red}}, {});

    const QImage shot = grabbed(preview);
    const QRgb background = baseColor(preview);
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const bool inside = std::any_of(
                covered.cbegin(), covered.cend(), [&](const QRect &r) { return r.contains(x, y); });
            // At zoom 10 and offset 0 the run edges fall on device pixel borders, so no pixel is
            // excused: it is pure red or pure background.
            if (shot.pixel(x, y) != (inside ? red.rgb() : background))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) wrong").arg(x).arg(y)));
        }
    }
}

void TestPreviewRendering::translucentRegionIsEven_data()
{
    QTest::addColumn<double>("zoom");

    // Fractional zooms put run edges between device pixels, at varying phases.
    QTest::newRow("0.63") << 0.63;
    QTest::newRow("1") << 1.0;
    QTest::newRow("2.7") << 2.7;
    QTest::newRow("4.37") << 4.37;
    QTest::newRow("7.3") << 7.3;
}

void TestPreviewRendering::translucentRegionIsEven()
{
    QFETCH(double, zoom);

    // A translucent block made of touching runs, three per row, over a white image: it must
    // show one even tint, without lighter seams where runs meet, and nothing outside it.
    const QRect block(10, 10, 100, 70);
    // Half transparent on purpose: runs that overlap would be blended twice and come out darker,
    // and a gap would let the white through.
    OverlayRegion region{{}, {}, {}, QColor(255, 0, 0, 128)};
    for (int y = block.top(); y <= block.bottom(); ++y) {
        // The two inner borders move from row to row, which tries many positions against the
        // device pixels. Row 10 is split into 10 to 32, 33 to 57 and 58 to 109.
        const int splits[] = {block.left(), 30 + y % 7, 58 + y % 5, block.right() + 1};
        for (int i = 0; i < 3; ++i) {
            region.rows.append(y);
            region.columnStarts.append(splits[i]);
            region.columnEnds.append(splits[i + 1] - 1);
        }
    }
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The expected tint is blended by the painter itself on a copy of one image pixel, so its
    // rounding is the same as on screen. The temporary painter ends with the statement below,
    // before the pixel is read.
    QImage tint = image.copy(0, 0, 1, 1);
    QPainter(&tint).fillRect(tint.rect(), region.color);

    // Odd sizes put the image between device pixels: at zoom 1 it starts at (237 - 120) / 2 =
    // 58.5.
    preview->resize(237, 181);
    preview->setImage(image, false);
    preview->setOverlays({region}, {});
    preview->setZoomFactor(zoom);
    const QPointF offset = preview->viewOffset();

    const QImage shot = grabbed(preview);
    const QRectF onScreen(offset + QPointF(block.topLeft()) * zoom, QSizeF(block.size()) * zoom);
    // One device pixel on either side of the block's outline is left undecided. Inside that band
    // the tint is required, outside it plain white.
    const QRectF inner = onScreen.adjusted(1, 1, -1, -1);
    const QRectF outer = onScreen.adjusted(-1, -1, 1, 1);
    const QRectF raster(offset, QSizeF(image.size()) * zoom);
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            QRgb expected = 0;
            // Three cases by the pixel's centre: well inside the block, well outside it but on the
            // image, or near an edge. Pixels off the image are skipped too.
            if (inner.contains(centre))
                expected = tint.pixel(0, 0);
            else if (!outer.contains(centre) && raster.adjusted(1, 1, -1, -1).contains(centre))
                expected = qRgb(255, 255, 255);
            else
                continue; // an edge, where a device pixel may go either way
            // Exact equality is what finds seams, as a join that lets through a trace of white
            // changes the value only slightly.
            if (shot.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, not %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(shot.pixel(x, y), 0, 16)
                                     .arg(expected, 0, 16)));
        }
    }
}

void TestPreviewRendering::smallObjectsStayVisible_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("phase");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QRect>>("runs");
    QTest::addColumn<QList<QPointF>>("points");

    // Shapes about pixel (0, 0): regions as runs, contours as points.
    QList<QRect> vertical;
    QList<QRect> diagonal;
    // Eleven single-pixel runs in each shape. In the diagonal they meet only at corners, so no run
    // can hide the loss of its neighbour.
    for (int i = -5; i <= 5; ++i) {
        vertical.append(QRect(0, i, 1, 1));
        diagonal.append(QRect(i, i, 1, 1));
    }
    const QList<std::pair<const char *, QList<QRect>>> regions{{"vertical line", vertical},
        {"horizontal line", {QRect(-5, 0, 11, 1)}}, {"single pixel", {QRect(0, 0, 1, 1)}},
        {"diagonal", diagonal}, {"2-pixel ring", ringRuns(5, 3)}};
    const QList<std::pair<const char *, QList<QPointF>>> contours{
        {"closed contour of radius 0.5", circlePoints(0.5)},
        {"closed contour of radius 1", circlePoints(1.0)}};

    // Below zoom 1 a pixel is smaller than a device pixel, at 0.2 a fifth of one, and could fall
    // between two sample points. Zooms 1 and 8 check that keeping it visible does not fatten
    // larger shapes.
    const QList<double> zooms{0.2, 0.3, 0.63, 1.0, 8.0};
    const QList<double> phases{0.0, 0.5};
    // Half of 300 is whole while half of 301 and 317 ends in .5, so the horizontal position varies
    // as phase does for the vertical one.
    const QList<int> widths{300, 301, 317};
    for (const double zoom : zooms) {
        for (const double phase : phases) {
            for (const int width : widths) {
                for (const auto &[name, runs] : regions) {
                    QTest::addRow("%s, zoom %g, phase %g, width %d", name, zoom, phase, width)
                        << zoom << phase << width << runs << QList<QPointF>{};
                }
                for (const auto &[name, points] : contours) {
                    // A contour row carries an empty run list, and the test takes runs.isEmpty()
                    // to mean that it deals with a contour.
                    QTest::addRow("%s, zoom %g, phase %g, width %d", name, zoom, phase, width)
                        << zoom << phase << width << QList<QRect>{} << points;
                }
            }
        }
    }
}

void TestPreviewRendering::smallObjectsStayVisible()
{
    QFETCH(double, zoom);
    QFETCH(double, phase);
    QFETCH(int, width);
    QFETCH(QList<QRect>, runs);
    QFETCH(QList<QPointF>, points);

    // A 400 x 400 canvas, fitted and then zoomed about its centre, sits at the widget's centre
    // less 200 zoom: its offset takes the fraction of half the widget's width and height.
    preview->resize(width, 300 + int(2 * phase));
    preview->setSyntheticCanvas(QSize(400, 400));
    preview->setZoomFactor(zoom);
    const QPointF offset = preview->viewOffset();
    // Makes sure the row really tests the phase it names; a widget that rounded its offset would
    // fail here.
    QVERIFY(qAbs(offset.y() - std::floor(offset.y()) - phase) < 1e-9);

    // Copies of the shape along the diagonal through the canvas centre, far enough apart that
    // no device pixel reaches two of them, at varying phases to the device pixels.
    QRect shape;
    for (const QRect &run : std::as_const(runs))
        shape |= run;
    // A ring is 11 wide, so its copies lie 17 pixels apart; a single pixel or a contour gets 3 + 6
    // = 9. At zoom 0.2 that is still 1.8 device pixels.
    const int step = std::max({shape.width(), shape.height(), 3}) + 6;
    const QColor regionColor(255, 60, 60, 140);
    const QColor contourColor(60, 140, 255, 140);
    const auto toDevice = [&](const QPointF &image) {
        return offset + image * zoom;
    };
    QList<OverlayRegion> overlayRegions;
    QList<OverlayContour> overlayContours;
    QList<QList<QRect>> copyRuns; // reached device pixels of each run of each copy
    // The whole reach of each copy, used to leave out copies that the widget's edge may cut.
    QList<QRect> copyFootprints;
    // Seventeen copies. Each lies step * zoom device pixels after the last, 2.7 for a step of 9 at
    // zoom 0.3, so its fraction keeps changing.
    for (int k = -8; k <= 8; ++k) {
        const QPoint centre(200 + k * step, 200 + k * step);
        QList<QRect> reached;
        QRect footprint;
        if (!runs.isEmpty()) {
            OverlayRegion region{{}, {}, {}, regionColor};
            for (const QRect &run : std::as_const(runs)) {
                const QRect moved = run.translated(centre);
                region.rows.append(moved.top());
                region.columnStarts.append(moved.left());
                region.columnEnds.append(moved.right());
                // right() and bottom() of a QRect name the last pixel, so one is added to get the
                // far edge of the area.
                reached.append(reachedPixels(QRectF(toDevice(moved.topLeft()),
                    toDevice(QPointF(moved.right() + 1, moved.bottom() + 1)))));
                footprint |= reached.last();
            }
            overlayRegions.append(region);
        } else {
            // The contour keeps its own image coordinates, while device holds where its points
            // should appear, half a pixel further on at the pixel centres.
            OverlayContour contour{{}, contourColor};
            QPolygonF device;
            for (const QPointF &point : std::as_const(points)) {
                contour.points.append(point + centre);
                device.append(toDevice(point + centre + QPointF(0.5, 0.5)));
            }
            overlayContours.append(contour);
            // Half the pen's width about the points.
            footprint = reachedPixels(device.boundingRect().adjusted(-1, -1, 1, 1));
            // A contour is judged as a whole, with one reached area per copy, whereas a region has
            // one for each run.
            reached.append(footprint);
        }
        copyRuns.append(reached);
        copyFootprints.append(footprint);
    }
    preview->setOverlays(overlayRegions, overlayContours);

    const QImage shot = grabbed(preview);
    const QRgb background = baseColor(preview);
    const auto tinted = [&](const QRect &pixels) {
        // Cut to the picture first, because pixel() may not be asked for a position outside it.
        const QRect inView = pixels & shot.rect();
        for (int y = inView.top(); y <= inView.bottom(); ++y) {
            for (int x = inView.left(); x <= inView.right(); ++x) {
                if (shot.pixel(x, y) != background)
                    return true;
            }
        }
        return false;
    };

    // Every run of every copy in view, and every contour, tints a device pixel it reaches.
    int checked = 0;
    for (int copy = 0; copy < copyRuns.size(); ++copy) {
        // A copy needs three clear device pixels around it. At zoom 8 the copies are at least 72
        // apart, so many lie outside the view and are passed over here.
        if (!shot.rect().contains(copyFootprints.at(copy).adjusted(-3, -3, 3, 3)))
            continue;
        ++checked;
        for (const QRect &pixels : std::as_const(copyRuns.at(copy))) {
            if (!tinted(pixels))
                QFAIL(qPrintable(QStringLiteral("copy %1: nothing tinted in (%2, %3, %4 x %5)")
                                     .arg(copy)
                                     .arg(pixels.x())
                                     .arg(pixels.y())
                                     .arg(pixels.width())
                                     .arg(pixels.height())));
        }
    }
    // Without this, a row in which no copy fits in the view would pass with nothing checked.
    QVERIFY(checked > 0);

    // Nothing is tinted beyond the pixels the shapes reach (contours: beyond their pen and its
    // square caps), and a region keeps its colour: one blend of it over the background.
    QImage tint(1, 1, QImage::Format_RGB32);
    // The single blend over the background that a region pixel must match. Two runs of a region
    // tinting the same device pixel twice would give another colour.
    tint.fill(background);
    QPainter(&tint).fillRect(tint.rect(), regionColor);
    const int margin = runs.isEmpty() ? 2 : 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            if (pixel == background)
                continue;
            // The search goes the other way here: from each coloured pixel back to a shape that
            // explains it. Together with the check above, nothing may be missing and nothing may
            // be added.
            const bool reached
                = std::any_of(copyRuns.cbegin(), copyRuns.cend(), [&](const QList<QRect> &copy) {
                      return std::any_of(copy.cbegin(), copy.cend(), [&](const QRect &pixels) {
                          return pixels.adjusted(-margin, -margin, margin, margin).contains(x, y);
                      });
                  });
            // Only regions are held to the exact colour. A contour's edges are smoothed, so its
            // pixels may have any share of the ink.
            if (!reached || (!runs.isEmpty() && pixel != tint.pixel(0, 0)))
                QFAIL(qPrintable(
                    QStringLiteral("pixel (%1, %2) is %3").arg(x).arg(y).arg(pixel, 0, 16)));
        }
    }
}

void TestPreviewRendering::contourBreaksAtUnplaceablePoints_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QList<QPoint>>("inked");
    QTest::addColumn<QList<QPoint>>("clean");

    // On a 20 x 20 canvas at zoom 10, image point (c, r) is drawn at (10 c + 5, 10 r + 5).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The two sides run down columns 2 and 17, drawn at x 25 and 175, and the bottom would join
    // them at y 175. A bad point between them must break the line there, leaving the sides inked
    // and the bottom clean.
    const QList<QPoint> sides{QPoint(25, 100), QPoint(175, 100)};
    const QList<QPoint> bottom{QPoint(100, 175)};
    // 1e300 is finite but far too large to be drawn, and it must break the line just as the other
    // three do.
    const QList<double> unplaceable{nan, inf, -inf, 1e300};
    for (const double bad : unplaceable) {
        QTest::addRow("%g between two sides", bad) << QList<QPointF>{QPointF(2, 2), QPointF(2, 17),
            QPointF(bad, 9), QPointF(17, 17), QPointF(17, 2)}
                                                   << sides << bottom;
        QTest::addRow("%g as x only", bad) << QList<QPointF>{QPointF(2, 2), QPointF(2, 17),
            QPointF(9, bad), QPointF(17, 17), QPointF(17, 2)}
                                           << sides << bottom;
    }
    // Dropping the two end points leaves the line from (2, 17) to (17, 17), which is the bottom
    // alone.
    QTest::newRow("at both ends") << QList<QPointF>{QPointF(nan, nan), QPointF(2, 17),
        QPointF(17, 17), QPointF(inf, 0)}
                                  << bottom << QList<QPoint>{QPoint(25, 100), QPoint(175, 100)};
    QTest::newRow("no points") << QList<QPointF>{} << QList<QPoint>{}
                               << QList<QPoint>{QPoint(100, 100)};
    // The point would be drawn at (100, 100), the very pixel checked. One point makes no line and
    // leaves no dot.
    QTest::newRow("one point") << QList<QPointF>{QPointF(9.5, 9.5)} << QList<QPoint>{}
                               << QList<QPoint>{QPoint(100, 100)};
    QTest::newRow("nothing placeable") << QList<QPointF>{QPointF(nan, 0), QPointF(inf, inf)}
                                       << QList<QPoint>{} << QList<QPoint>{QPoint(100, 100)};
    // Large but still placeable, so the line must be cut to the view and not dropped. It runs at y
    // 9.5 * 10 + 5 = 100 and has to reach both edges of the widget.
    QTest::newRow("far outside, crossing the view")
        << QList<QPointF>{QPointF(-1e12, 9.5), QPointF(1e12, 9.5)}
        << QList<QPoint>{QPoint(0, 100), QPoint(199, 100)} << QList<QPoint>{QPoint(100, 120)};
}

void TestPreviewRendering::contourBreaksAtUnplaceablePoints()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QList<QPoint>, inked);
    QFETCH(QList<QPoint>, clean);

    preview->setSyntheticCanvas(QSize(20, 20));
    QCOMPARE(preview->zoomFactor(), 10.0);
    const QColor ink(Qt::black);
    preview->setOverlays({}, {OverlayContour{points, ink}});

    const QImage shot = grabbed(preview);
    const QRgb background = baseColor(preview);
    for (const QPoint &p : std::as_const(inked))
        QVERIFY2(
            shot.pixel(p) == ink.rgb(), qPrintable(QStringLiteral("%1, %2").arg(p.x()).arg(p.y())));
    for (const QPoint &p : std::as_const(clean))
        QVERIFY2(shot.pixel(p) == background,
            qPrintable(QStringLiteral("%1, %2").arg(p.x()).arg(p.y())));
    // The snapshot draws the same points at a scale of its own, so it has to cope with the
    // unplaceable ones too.
    const QImage snapshot = preview->renderFlattenedSnapshot();
    QCOMPARE(snapshot.size(), QSize(20, 20));
}

void TestPreviewRendering::extremeRasters_data()
{
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSize>("raster");
    QTest::addColumn<QPoint>("marked");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QString>("text");

    // One pixel at the largest zoom is wider than the widget: the upper offset limit wins and
    // the pixel fills the view.
    QTest::newRow("1 x 1 at 64 in 20 x 20") << QSize(20, 20) << QSize(1, 1) << QPoint(0, 0) << 64.0
                                            << QPointF(10, 10) << "(0, 0): R 1  G 2  B 3";
    // Zooming in about the centre of a very tall image keeps the middle row there.
    QTest::newRow("1 x 100000 at 64") << QSize(200, 200) << QSize(1, 100000) << QPoint(0, 50000)
                                      << 64.0 << QPointF(100, 120) << "(0, 50000): R 1  G 2  B 3";
    // The widget's centre, x 100, shows image x 50000. The pointer is 20 further right, 20 / 64 =
    // 0.3 of a pixel, and so still in column 50000. The offset is near -3.2 million, where lost
    // precision would show as a wrong column.
    QTest::newRow("100000 x 1 at 64") << QSize(200, 200) << QSize(100000, 1) << QPoint(50000, 0)
                                      << 64.0 << QPointF(120, 100) << "(50000, 0): R 1  G 2  B 3";
}

void TestPreviewRendering::extremeRasters()
{
    QFETCH(QSize, widget);
    QFETCH(QSize, raster);
    QFETCH(QPoint, marked);
    QFETCH(double, zoom);
    QFETCH(QPointF, pointer);
    QFETCH(QString, text);

    QImage image(raster, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    // One pixel differs from the rest of the image, so the readout and the painting must both find
    // exactly this one.
    image.setPixel(marked, qRgb(1, 2, 3));
    preview->resize(widget);
    preview->setImage(image, false);
    preview->setZoomFactor(zoom);
    QCOMPARE(preview->zoomFactor(), zoom);

    QSignalSpy infoSpy(preview, &ImagePreviewWidget::pixelInfoChanged);
    moveTo(preview, pointer);
    QCOMPARE(infoSpy.count(), 1);
    QCOMPARE(infoSpy.at(0).at(0).toString(), text);
    // Checks the painting at the spot where the readout was taken; an error in only one of the two
    // mappings makes them disagree.
    QCOMPARE(grabbed(preview).pixel(pointer.toPoint()), qRgb(1, 2, 3));
}

void TestPreviewRendering::contourThroughPixelCentres_data()
{
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<double>("zoom");

    // The canvas is 20 x 20; at zoom 1 in 40 x 40 it sits at (10, 10), at zoom 20 at (0, 0).
    QTest::newRow("zoom 1") << QSize(40, 40) << 1.0;
    QTest::newRow("zoom 20") << QSize(400, 400) << 20.0;
    QTest::newRow("zoom 7.5") << QSize(150, 150) << 7.5;
}

void TestPreviewRendering::contourThroughPixelCentres()
{
    QFETCH(QSize, widget);
    QFETCH(double, zoom);

    preview->resize(widget);
    preview->setSyntheticCanvas(QSize(20, 20));
    preview->setZoomFactor(zoom);
    const QPointF offset = preview->viewOffset();
    const QColor ink(Qt::black);
    // The line runs along the top row from the centre of column 0 to the centre of column 9.
    preview->setOverlays({}, {OverlayContour{{QPointF(0, 0), QPointF(9, 0)}, ink}});

    const QImage shot = grabbed(preview);
    const QRgb background = baseColor(preview);
    // Image x 5 is well inside the line, so neither end affects the slice taken through it.
    const int column = int(offset.x() + 5 * zoom);
    double width = 0.0;
    double weightedCentre = 0.0;
    for (int y = 0; y < shot.height(); ++y) {
        // The sum of the shares is the line's width, and the mean position weighted by them is its
        // centre. At zoom 1 the line is centred at y 10.5: rows 9, 10 and 11 have shares 0.5, 1
        // and 0.5, which gives width 2 and centre 10.5.
        const double c = coverage(shot.pixel(column, y), background, ink.rgb());
        width += c;
        weightedCentre += c * (y + 0.5);
    }
    // Two device pixels wide whatever the zoom, centred on the first pixel row's centre.
    QVERIFY2(qAbs(width - 2.0) < 0.15, qPrintable(QString::number(width)));
    QVERIFY(qAbs(weightedCentre / width - (offset.y() + 0.5 * zoom)) < 0.1);

    // It ends at the tenth pixel's centre (a cap of one device pixel beyond).
    const int row = int(offset.y() + 0.5 * zoom);
    // At zoom 20 the last centre is at 190 and the cap ends at 191, so pixel 189 is full and pixel
    // 192 is background.
    const int lastCentre = int(offset.x() + 9.5 * zoom);
    QVERIFY(coverage(shot.pixel(lastCentre - 1, row), background, ink.rgb()) > 0.9);
    QCOMPARE(shot.pixel(lastCentre + 2, row), background);
}

void TestPreviewRendering::longContourMatchesPlainPolyline_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("pointsPerPixel");
    QTest::addColumn<int>("tolerance");

    // Where points are at least half a device pixel apart only the culling applies and the
    // picture is exact; denser points are thinned, which may shift edge shading a little.
    QTest::newRow("zoom 3, culled") << 3.0 << 1 << 0;
    QTest::newRow("zoom 11.5, culled") << 11.5 << 1 << 0;
    // Steps along x are 0.6 / 8 = 0.075 device pixels, far under half a pixel. At zoom 3 with one
    // point per pixel they are 3.
    QTest::newRow("zoom 0.6, thinned") << 0.6 << 8 << 48;
}

void TestPreviewRendering::longContourMatchesPlainPolyline()
{
    QFETCH(double, zoom);
    QFETCH(int, pointsPerPixel);
    QFETCH(int, tolerance);

    // A wave that runs out of view and comes back, crossing itself, on a 200 x 200 canvas.
    QList<QPointF> points;
    for (int i = 0; i <= 400 * pointsPerPixel; ++i) {
        // t runs from 0 to 400 whatever the density, so the curve is the same with 401 points or
        // 3201.
        const double t = double(i) / pointsPerPixel;
        // x goes out to 200 and back to 0. The way back uses a longer wave, which makes it cross
        // the way out and not cover it.
        const double x = t <= 200 ? t : 400 - t;
        points.append(QPointF(x, 100 + 40 * std::sin((t - 100) / (t <= 200 ? 9.0 : 13.0))));
    }
    preview->resize(150, 120);
    preview->setSyntheticCanvas(QSize(200, 200));
    preview->setZoomFactor(zoom);
    const QPointF offset = preview->viewOffset();
    const QColor ink(20, 90, 200);
    preview->setOverlays({}, {OverlayContour{points, ink}});

    // The reference draws the full point list in one call, with neither culling nor thinning, over
    // the same background.
    QImage plain(preview->size(), QImage::Format_RGB32);
    {
        // The inner block ends the painter before the picture is read.
        QPainter painter(&plain);
        painter.fillRect(plain.rect(), preview->palette().brush(QPalette::Base));
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(ink, 2.0);
        pen.setCosmetic(true);
        painter.setPen(pen);
        // The points are mapped by hand with the widget's own offset and zoom, so the pen is never
        // scaled and stays two device pixels wide.
        QPolygonF mapped;
        for (const QPointF &p : std::as_const(points))
            mapped.append(offset + (p + QPointF(0.5, 0.5)) * zoom);
        painter.drawPolyline(mapped);
    }
    const QImage shot = grabbed(preview);
    int worst = 0;
    int inked = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb a = shot.pixel(x, y);
            const QRgb b = plain.pixel(x, y);
            inked += b != baseColor(preview);
            // The largest difference in any one channel of any one pixel decides, so a short
            // missing piece is not averaged away.
            worst = std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                qAbs(qBlue(a) - qBlue(b))});
        }
    }
    // Two empty pictures would match perfectly; this demands that the curve is really in view.
    QVERIFY(inked > 150);
    QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
}

void TestPreviewRendering::pixelGrid_data()
{
    QTest::addColumn<bool>("synthetic");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("verticalLines");
    QTest::addColumn<int>("horizontalLines");

    QTest::newRow("below the threshold") << false << 7.99 << 0 << 0;
    // Four columns have five borders and three rows have four, as the outer borders count.
    QTest::newRow("at the threshold") << false << 8.0 << 5 << 4;
    QTest::newRow("zoom 10") << false << 10.0 << 5 << 4;
    QTest::newRow("never on a canvas") << true << 10.0 << 0 << 0;
}

void TestPreviewRendering::pixelGrid()
{
    QFETCH(bool, synthetic);
    QFETCH(double, zoom);
    QFETCH(int, verticalLines);
    QFETCH(int, horizontalLines);

    // A 4 x 3 black image wholly in view: lines on every pixel boundary, the border included.
    preview->resize(100, 100);
    if (synthetic) {
        preview->setSyntheticCanvas(QSize(4, 3));
    } else {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::black);
        preview->setImage(image, false);
    }
    preview->setZoomFactor(zoom);
    const QPointF offset = preview->viewOffset();

    const QImage shot = grabbed(preview);
    const QRgb background = baseColor(preview);
    // The image is pure black, so a pixel that is neither black nor background can only be part of
    // a grid line.
    const auto isGrid = [&](int x, int y) {
        const QRgb pixel = shot.pixel(x, y);
        return pixel != background && pixel != qRgb(0, 0, 0);
    };
    // The scans run through the middle of pixel row 1 and column 1. On a border they would follow
    // a grid line along its length and count each of its pixels.
    const int row = int(offset.y() + 1.5 * zoom);
    const int column = int(offset.x() + 1.5 * zoom);
    QList<int> columns;
    QList<int> rows;
    for (int x = 0; x < shot.width(); ++x) {
        if (isGrid(x, row))
            columns.append(x);
    }
    for (int y = 0; y < shot.height(); ++y) {
        if (isGrid(column, y))
            rows.append(y);
    }
    QCOMPARE(columns.size(), verticalLines);
    QCOMPARE(rows.size(), horizontalLines);
    // The counts are checked first, so this compares each expected line. At zoom 10 the image
    // starts at (100 - 40) / 2 = 30 and the lines stand at 30, 40, 50, 60 and 70.
    for (int i = 0; i < columns.size(); ++i)
        QCOMPARE(columns.at(i), qFloor(offset.x() + i * zoom));
    for (int j = 0; j < rows.size(); ++j)
        QCOMPARE(rows.at(j), qFloor(offset.y() + j * zoom));
}

void TestPreviewRendering::checkerboardUnderTransparentPixels_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<bool>("checkered");

    QTest::newRow("alpha channel") << QImage::Format_ARGB32 << true;
    QTest::newRow("no alpha channel") << QImage::Format_RGB32 << false;
}

void TestPreviewRendering::checkerboardUnderTransparentPixels()
{
    QFETCH(QImage::Format, format);
    QFETCH(bool, checkered);

    // 4 x 2 at zoom 7 in 30 x 14 (below the grid threshold), so at offset (1, 0): left half
    // opaque red, right half blue with alpha 0 where the format has alpha.
    preview->resize(30, 14);
    QImage image(4, 2, format);
    image.fill(Qt::red);
    for (int y = 0; y < 2; ++y) {
        // The pixels keep their blue even at alpha 0, so painting them without regard to alpha
        // would show.
        for (int x = 2; x < 4; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 255, checkered ? 0 : 255));
    }
    preview->setImage(image, false);
    // 30 / 4 = 7.5 and 14 / 2 = 7, so the height decides. The image is 28 wide, starts at 1,
    // changes colour at 1 + 2 * 7 = 15 and ends at 29, the limits used below.
    QCOMPARE(preview->zoomFactor(), 7.0);
    QCOMPARE(preview->viewOffset(), QPointF(1, 0));

    const QImage shot = grabbed(preview);
    const QRgb background = baseColor(preview);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 30; ++x) {
            QRgb expected = qRgb(255, 0, 0);
            if (x < 1 || x >= 29) {
                expected = background;
            } else if (x >= 15 && checkered) {
                // The tile is anchored at the widget's origin and does not scale.
                const bool light = (x % 16 < 8) == (y % 16 < 8);
                // At (16, 0) both remainders are 0, which gives a light square. At (24, 0) the
                // first is 8 and the second 0, so the square is dark.
                expected = light ? qRgb(240, 240, 240) : qRgb(222, 222, 222);
            } else if (x >= 15) {
                expected = qRgb(0, 0, 255);
            }
            if (shot.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) wrong").arg(x).arg(y)));
        }
    }
}

void TestPreviewRendering::visiblePartMatchesWholeImage_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<double>("zoom");

    // Each zoom is under 8, where the pixel grid would begin and spoil the comparison.
    const QList<double> zooms{0.37, 1.0, 2.5, 5.3, 7.9};
    for (const double zoom : zooms) {
        QTest::addRow("gray at %g", zoom) << QImage::Format_Grayscale8 << zoom;
        QTest::addRow("rgb at %g", zoom) << QImage::Format_RGB32 << zoom;
    }
    QTest::newRow("rgb888 at 3.3") << QImage::Format_RGB888 << 3.3;
}

void TestPreviewRendering::visiblePartMatchesWholeImage()
{
    QFETCH(QImage::Format, format);
    QFETCH(double, zoom);

    // The view is smaller than the image at the larger zooms, so only a part needs drawing; at
    // 0.37 the whole image is in view.
    preview->resize(237, 181);
    const QImage image = noiseImage(QSize(300, 200), format);
    preview->setImage(image, format == QImage::Format_Grayscale8);
    preview->setZoomFactor(zoom);
    const QPointF offset = preview->viewOffset();

    QImage whole(preview->size(), QImage::Format_RGB32);
    {
        QPainter painter(&whole);
        painter.fillRect(whole.rect(), preview->palette().brush(QPalette::Base));
        // Moved first and scaled second, so that the offset counts in device pixels and is not
        // multiplied by the zoom.
        painter.translate(offset);
        painter.scale(zoom, zoom);
        painter.drawImage(QPointF(0, 0), image);
    }
    // Exact equality: at a fractional zoom, drawing a part must pick the same source pixel for
    // each device pixel as drawing the whole image does.
    QCOMPARE(grabbed(preview), whole);
}

void TestPreviewRendering::messageCentred()
{
    preview->setImage(noiseImage(QSize(8, 8), QImage::Format_RGB32), false);
    // Clearing after an image shows that the message replaces the raster and does not lie over it.
    preview->clear();
    const QImage shot = grabbed(preview);
    const QRgb background = baseColor(preview);
    // Grows to the smallest box around the pixels that differ from the background. Uniting with
    // the null rectangle it starts as gives just the other one.
    QRect ink;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
        }
    }
    // The minimum sizes rule out a blank widget. The centre may be off by 3, since the inked
    // letters do not fill their line evenly.
    QVERIFY(ink.width() > 20);
    QVERIFY(ink.height() > 5);
    QVERIFY(qAbs(ink.center().x() - 100) <= 3);
    QVERIFY(qAbs(ink.center().y() - 100) <= 3);
}

void TestPreviewRendering::pixelReadout_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("gray");
    QTest::addColumn<bool>("synthetic");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QString>("text");

    // 10 x 10 in 120 x 100: zoom 10 at offset (10, 0), so (45, 75) is column 3, row 7.
    const QPointF pixel(45, 75);
    QTest::newRow("gray") << QImage::Format_Grayscale8 << QColor(128, 128, 128) << true << false
                          << pixel << "(3, 7): gray 128";
    QTest::newRow("colour") << QImage::Format_RGB32 << QColor(10, 20, 30) << false << false << pixel
                            << "(3, 7): R 10  G 20  B 30";
    // The pixel still stores a colour, but alpha 0 decides the text before the colour is looked
    // at.
    QTest::newRow("outside domain despite colour")
        << QImage::Format_ARGB32 << QColor(10, 20, 30, 0) << false << false << pixel
        << "(3, 7): outside domain";
    QTest::newRow("gray outside domain") << QImage::Format_ARGB32 << QColor(10, 10, 10, 0) << true
                                         << false << pixel << "(3, 7): outside domain";
    // The lowest alpha above 0 counts as inside. ARGB32 stores colours without multiplying them by
    // alpha, so 10, 20 and 30 are read back unchanged.
    QTest::newRow("faint alpha is inside") << QImage::Format_ARGB32 << QColor(10, 20, 30, 1)
                                           << false << false << pixel << "(3, 7): R 10  G 20  B 30";
    QTest::newRow("synthetic canvas")
        << QImage::Format_RGB32 << QColor() << false << true << pixel << "(3, 7)";
    QTest::newRow("first pixel") << QImage::Format_RGB32 << QColor(1, 2, 3) << false << false
                                 << QPointF(10, 0) << "(0, 0): R 1  G 2  B 3";
    // The raster ends at 10 + 10 * 10 = 110 and that edge is not part of it: 109.9 is still column
    // 9.
    QTest::newRow("last pixel") << QImage::Format_RGB32 << QColor(1, 2, 3) << false << false
                                << QPointF(109.9, 99.9) << "(9, 9): R 1  G 2  B 3";
    // (9.5 - 10) / 10 = -0.05 has to be rounded down to column -1. Cutting off the fraction would
    // give column 0 and a false reading.
    QTest::newRow("left of the raster") << QImage::Format_RGB32 << QColor(1, 2, 3) << false << false
                                        << QPointF(9.5, 50) << QString();
    // Exactly on the right edge, x 110 would be column 10, which does not exist.
    QTest::newRow("right of the raster") << QImage::Format_RGB32 << QColor(1, 2, 3) << false
                                         << false << QPointF(110, 50) << QString();
    QTest::newRow("canvas, outside")
        << QImage::Format_RGB32 << QColor() << false << true << QPointF(115, 50) << QString();
}

void TestPreviewRendering::pixelReadout()
{
    QFETCH(QImage::Format, format);
    QFETCH(QColor, color);
    QFETCH(bool, gray);
    QFETCH(bool, synthetic);
    QFETCH(QPointF, pointer);
    QFETCH(QString, text);

    preview->resize(120, 100);
    if (synthetic) {
        preview->setSyntheticCanvas(QSize(10, 10));
    } else {
        QImage image(10, 10, format);
        image.fill(color);
        preview->setImage(image, gray);
    }
    // The pointer positions in the table are worked out for this offset.
    QCOMPARE(preview->viewOffset(), QPointF(10, 0));

    QSignalSpy infoSpy(preview, &ImagePreviewWidget::pixelInfoChanged);
    moveTo(preview, pointer);
    // Rows outside the raster expect one signal too, with an empty text, so that a listener can
    // wipe the last reading.
    QCOMPARE(infoSpy.count(), 1);
    QCOMPARE(infoSpy.at(0).at(0).toString(), text);
}

void TestPreviewRendering::readoutEmptiesOnLeaveAndWithoutRaster()
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    preview->setImage(image, false);
    QSignalSpy infoSpy(preview, &ImagePreviewWidget::pixelInfoChanged);
    // 10 x 10 in 200 x 200 has zoom 20, so (100, 100) is pixel (5, 5).
    moveTo(preview, QPointF(100, 100));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(preview, &leave);
    preview->setMessage(QStringLiteral("No preview available"));
    moveTo(preview, QPointF(100, 100));

    // Four steps follow the spy, but only three signals are allowed: the reading first, then two
    // empty texts. The same pointer position gives no reading once the message has replaced the
    // image.
    QCOMPARE(infoSpy.count(), 3);
    QCOMPARE(infoSpy.at(0).at(0).toString(), QStringLiteral("(5, 5): R 255  G 255  B 255"));
    QCOMPARE(infoSpy.at(1).at(0).toString(), QString());
    QCOMPARE(infoSpy.at(2).at(0).toString(), QString());
}

void TestPreviewRendering::objectIndicator_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("previousEnabled");
    QTest::addColumn<bool>("nextEnabled");
    QTest::addColumn<QString>("text");

    QTest::newRow("first of three") << 1 << 3 << true << false << true << "1 of 3";
    QTest::newRow("middle") << 2 << 3 << true << true << true << "2 of 3";
    QTest::newRow("last of three") << 3 << 3 << true << true << false << "3 of 3";
    // With a single object there is nothing to step to, so the buttons and the label are hidden
    // and not merely disabled.
    QTest::newRow("single object") << 1 << 1 << false << false << false << QString();
    QTest::newRow("nothing") << 0 << 0 << false << false << false << QString();
}

void TestPreviewRendering::objectIndicator()
{
    QFETCH(int, current);
    QFETCH(int, total);
    QFETCH(bool, shown);
    QFETCH(bool, previousEnabled);
    QFETCH(bool, nextEnabled);
    QFETCH(QString, text);

    preview->resize(400, 300);
    // The children are found by object name, so renaming one in the widget breaks this test.
    auto *previous = preview->findChild<QToolButton *>(QStringLiteral("previousObjectButton"));
    auto *next = preview->findChild<QToolButton *>(QStringLiteral("nextObjectButton"));
    auto *indicator = preview->findChild<QLabel *>(QStringLiteral("objectIndicatorLabel"));
    QVERIFY(previous && next && indicator);
    preview->setObjectIndicator(2, 5); // a visible state to leave
    preview->setObjectIndicator(current, total);

    // isVisible() also depends on the parents, so this holds only because init() has shown the
    // widget.
    QCOMPARE(previous->isVisible(), shown);
    QCOMPARE(next->isVisible(), shown);
    QCOMPARE(indicator->isVisible(), shown);
    if (!shown)
        return;
    QCOMPARE(previous->isEnabled(), previousEnabled);
    QCOMPARE(next->isEnabled(), nextEnabled);
    QCOMPARE(indicator->text(), text);
    // The margin is 8 and a button 30 x 30: (300 - 30) / 2 = 135 centres it, and 400 - 8 - 30 =
    // 362 is the left edge of the right one.
    QCOMPARE(previous->geometry(), QRect(8, 135, 30, 30));
    QCOMPARE(next->geometry(), QRect(362, 135, 30, 30));
    // The label's size follows its text, so its place is worked out from it: centred across, with
    // its lower edge at 300 - 8 = 292.
    QCOMPARE(indicator->pos(), QPoint((400 - indicator->width()) / 2, 292 - indicator->height()));

    QSignalSpy previousSpy(preview, &ImagePreviewWidget::previousObjectRequested);
    QSignalSpy nextSpy(preview, &ImagePreviewWidget::nextObjectRequested);
    QTest::mouseClick(previous, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    // A click on a disabled button must not ask for an object beyond the first or the last.
    QCOMPARE(previousSpy.count(), previousEnabled ? 1 : 0);
    QCOMPARE(nextSpy.count(), nextEnabled ? 1 : 0);

    // A message hides the whole overlay.
    preview->setMessage(QStringLiteral("gone"));
    QVERIFY(!previous->isVisible() && !next->isVisible() && !indicator->isVisible());
}

void TestPreviewRendering::pathIndicatorElided()
{
    auto *label = preview->findChild<QLabel *>(QStringLiteral("pathIndicatorLabel"));
    QVERIFY(label);
    const QString path = QStringLiteral("/data/inspection/line-4/2024-05-17/camera-2/"
                                        "deeply/nested/folder/part_000123_front.png");
    // The prefix belongs to the text that is shortened, so it counts against the available width
    // as well.
    const QString full = QStringLiteral("Loaded from file: ") + path;

    preview->resize(200, 150);
    preview->setPathIndicator(path);
    QVERIFY(label->isVisible());
    QCOMPARE(label->pos(), QPoint(8, 8));
    // U+2026 is the ellipsis. The start and the end of the text must both survive, so the cut lies
    // in the middle and the file name stays readable.
    QVERIFY(label->text().contains(QChar(0x2026)));
    QVERIFY(label->text().startsWith(QStringLiteral("Loaded")));
    QVERIFY(label->text().endsWith(QStringLiteral("front.png")));
    // 16 is the margin of 8 on each side. This measures the text alone; the label's padding is
    // checked through its geometry below.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= 200 - 16);
    QVERIFY(label->geometry().right() < 200 - 8); // padding included
    QVERIFY(label->geometry().right() > 200 - 8 - 30); // and not much shorter

    // Elided again from the full text, not from the shortened one.
    preview->resize(2000, 150);
    // No new path is set here: the resize alone has to bring back the full text.
    QCOMPARE(label->text(), full);

    preview->setPathIndicator(QString());
    QVERIFY(!label->isVisible());
    preview->setPathIndicator(QStringLiteral("<b>not markup</b>.png"));
    // As plain text, a file name that contains tags is shown letter for letter and not formatted.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    preview->clear();
    QVERIFY(!label->isVisible());
}

void TestPreviewRendering::snapshot_data()
{
    QTest::addColumn<bool>("synthetic");
    QTest::addColumn<bool>("overlaysFirst");
    QTest::addColumn<bool>("expectOverlays");

    QTest::newRow("image with overlays") << false << false << true;
    QTest::newRow("canvas with overlays") << true << false << true;
    // A new image drops the overlays set before it, as they describe the old raster.
    QTest::newRow("overlays set before the image are gone") << false << true << false;
}

void TestPreviewRendering::snapshot()
{
    QFETCH(bool, synthetic);
    QFETCH(bool, overlaysFirst);
    QFETCH(bool, expectOverlays);

    // With no raster there is nothing to render, and the answer is a null image.
    QVERIFY(preview->renderFlattenedSnapshot().isNull());
    const QSize size(64, 48);
    const QColor gray(90, 90, 90);
    const QList<OverlayRegion> regions{OverlayRegion{{5}, {2}, {4}, QColor(Qt::red)}};
    const QList<OverlayContour> contours{
        OverlayContour{{QPointF(0, 20), QPointF(63, 20)}, QColor(Qt::blue)}};
    QImage image(size, QImage::Format_RGB32);
    image.fill(gray);

    // The overlays go in on one side of the raster or the other, never both, so the order is all
    // that differs.
    if (overlaysFirst)
        preview->setOverlays(regions, contours);
    if (synthetic)
        preview->setSyntheticCanvas(size);
    else
        preview->setImage(image, false);
    if (!overlaysFirst)
        preview->setOverlays(regions, contours);
    preview->setZoomFactor(10.0); // the grid is on screen, never in the snapshot

    const QImage shot = preview->renderFlattenedSnapshot();
    // The snapshot has the raster's own size, whatever the zoom and the widget's size.
    QCOMPARE(shot.size(), size);
    QCOMPARE(shot.format(), QImage::Format_ARGB32_Premultiplied);
    // A canvas has no pixels of its own, so the snapshot is fully transparent wherever no overlay
    // lies.
    const QRgb raster = synthetic ? qRgba(0, 0, 0, 0) : gray.rgb();
    QCOMPARE(shot.pixel(10, 10), raster);
    QCOMPARE(shot.pixel(0, 0), raster);
    // Column 5 is the first one after the run from 2 to 4, so the run must not spill over its end.
    QCOMPARE(shot.pixel(5, 5), raster);
    QCOMPARE(shot.pixel(3, 5), expectOverlays ? qRgb(255, 0, 0) : raster);
    // Row 20 is the contour's own and is fully inked. Row 23 must be clean: the pen keeps its
    // width and does not grow with the zoom of 10.
    QCOMPARE(shot.pixel(30, 20), expectOverlays ? qRgb(0, 0, 255) : raster);
    QCOMPARE(shot.pixel(30, 23), raster);
}

QTEST_MAIN(TestPreviewRendering)
#include "tst_previewrendering.moc"
