// Paint cost of the preview for a 100-megapixel image: at fit, at 1:1 and at zoom 64 (with the
// pixel grid), with and without overlays, and for one wheel step with its repaint; of a
// speckled region of millions of short runs on a synthetic canvas; and of ten thousand small
// defect regions and contours at fit, beside the same image without them.
#include "BenchSupport.h"
#include "ImagePreviewWidget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kImageSide = 10000;
constexpr int kRepetitions = 20;

QImage gradientImage(QImage::Format format)
{
    QImage image(kImageSide, kImageSide, QImage::Format_Grayscale8);
    for (int y = 0; y < kImageSide; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < kImageSide; ++x)
            line[x] = uchar((x ^ y) & 0xff);
    }
    return format == QImage::Format_Grayscale8 ? image : image.convertToFormat(format);
}

// A filled disk over most of the image (one run per row) and its outline.
void addOverlays(ImagePreviewWidget &preview)
{
    OverlayRegion disk;
    disk.color = QColor(255, 0, 0, 90);
    OverlayContour outline;
    outline.color = QColor(0, 200, 0);
    const double radius = kImageSide * 0.45;
    const double centre = kImageSide * 0.5;
    for (int row = int(centre - radius); row <= int(centre + radius); ++row) {
        const double dy = row + 0.5 - centre;
        const double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
        disk.rows.append(row);
        disk.columnStarts.append(int(centre - half));
        disk.columnEnds.append(int(centre + half));
    }
    constexpr int kOutlinePoints = 100000;
    for (int i = 0; i <= kOutlinePoints; ++i) {
        const double angle = 2.0 * M_PI * i / kOutlinePoints;
        outline.points.append(
            QPointF(centre + radius * std::cos(angle), centre + radius * std::sin(angle)));
    }
    preview.setOverlays({disk}, {outline});
}

constexpr bench::Runs kPaints{kRepetitions, bench::Figure::Mean, 3};

double millisecondsPerPaint(ImagePreviewWidget &preview, QImage &canvas)
{
    preview.render(&canvas); // warm-up
    return bench::timeMs([&] { preview.render(&canvas); }, kPaints);
}

void benchmarkFormat(const char *label, QImage::Format format)
{
    ImagePreviewWidget preview;
    preview.resize(1200, 800);
    QImage canvas(preview.size(), QImage::Format_ARGB32_Premultiplied);

    preview.setImage(gradientImage(format), format == QImage::Format_Grayscale8);
    const QByteArray prefix = QByteArray("preview 10000x10000 ") + label;
    preview.zoomToFit();
    const double fit = millisecondsPerPaint(preview, canvas);
    preview.setZoomFactor(1.0);
    const double actual = millisecondsPerPaint(preview, canvas);
    preview.setZoomFactor(64.0);
    const double magnified = millisecondsPerPaint(preview, canvas);
    bench::report(prefix + " paint at fit (0.08)", fit, "ms", 3);
    bench::report(prefix + " paint at 1:1", actual, "ms", 3);
    bench::report(prefix + " paint at zoom 64 with grid", magnified, "ms", 3);

    addOverlays(preview);
    preview.zoomToFit();
    bench::report(
        prefix + " paint at fit with overlays", millisecondsPerPaint(preview, canvas), "ms", 3);
    preview.setZoomFactor(64.0);
    bench::report(
        prefix + " paint at zoom 64 with overlays", millisecondsPerPaint(preview, canvas), "ms", 3);

    preview.zoomToFit();
    const QPointF pointer(600, 400);
    int step = 0;
    bench::run(
        prefix + " wheel step and paint with overlays",
        [&] {
            QWheelEvent event(pointer, pointer, QPoint(), QPoint(0, step++ % 2 ? -120 : 120),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&preview, &event);
            preview.render(&canvas);
        },
        kPaints);
}

// Every fourth pixel of every fourth row: 5 million runs of one pixel, most of them far
// narrower than a device pixel at fit.
void benchmarkSpeckledRegion()
{
    ImagePreviewWidget preview;
    preview.resize(1200, 800);
    QImage canvas(preview.size(), QImage::Format_ARGB32_Premultiplied);
    preview.setSyntheticCanvas(QSize(kImageSide, kImageSide / 2));
    OverlayRegion speckles;
    speckles.color = QColor(0, 0, 255, 120);
    for (int row = 0; row < kImageSide / 2; row += 4) {
        for (int column = 0; column < kImageSide; column += 4) {
            speckles.rows.append(row);
            speckles.columnStarts.append(column);
            speckles.columnEnds.append(column);
        }
    }
    const qsizetype runs = speckles.rows.size();
    preview.setOverlays({speckles}, {});
    preview.zoomToFit();
    const QByteArray prefix
        = "preview region of " + QByteArray::number(double(runs) / 1e6) + " million runs";
    bench::report(prefix + " paint at fit", millisecondsPerPaint(preview, canvas), "ms", 3);
    preview.setZoomFactor(1.0);
    bench::report(prefix + " paint at 1:1", millisecondsPerPaint(preview, canvas), "ms", 3);
}

// Ten thousand small defects scattered over the image, each a filled blob of a few rows and a
// closed contour around it: at fit every one is smaller than a device pixel.
void benchmarkManyDefects()
{
    constexpr int kDefects = 10000;
    ImagePreviewWidget preview;
    preview.resize(1200, 800);
    QImage canvas(preview.size(), QImage::Format_ARGB32_Premultiplied);
    preview.setImage(gradientImage(QImage::Format_Grayscale8), true);
    preview.zoomToFit();
    const QByteArray prefix = "preview 10000x10000 gray8 with 10000 regions and 10000 contours";

    QList<OverlayRegion> regions;
    QList<OverlayContour> contours;
    QRandomGenerator random(11);
    constexpr int kContourPoints = 24;
    for (int i = 0; i < kDefects; ++i) {
        const int column = random.bounded(20, kImageSide - 20);
        const int top = random.bounded(20, kImageSide - 20);
        const int radius = random.bounded(1, 8);
        OverlayRegion blob;
        blob.color = QColor(255, 60, 60, 140);
        for (int dy = -radius; dy <= radius; ++dy) {
            const int half = int(std::sqrt(double(radius * radius - dy * dy)));
            blob.rows.append(top + dy);
            blob.columnStarts.append(column - half);
            blob.columnEnds.append(column + half);
        }
        regions.append(blob);
        OverlayContour outline;
        outline.color = QColor(60, 140, 255, 140);
        for (int k = 0; k <= kContourPoints; ++k) {
            const double angle = 2.0 * M_PI * k / kContourPoints;
            outline.points.append(QPointF(
                column + (radius + 1.5) * std::cos(angle), top + (radius + 1.5) * std::sin(angle)));
        }
        contours.append(outline);
    }
    // The machine may be shared: the fastest of a few batches is the figure least disturbed.
    const auto fastestPaint = [&] {
        double fastest = millisecondsPerPaint(preview, canvas);
        for (int batch = 1; batch < 5; ++batch)
            fastest = std::min(fastest, millisecondsPerPaint(preview, canvas));
        return fastest;
    };
    bench::report(prefix + ", reference: paint at fit without them", fastestPaint(), "ms", 3);
    preview.setOverlays(regions, {});
    bench::report(prefix + " paint at fit, regions only", fastestPaint(), "ms", 3);
    preview.setOverlays({}, contours);
    bench::report(prefix + " paint at fit, contours only", fastestPaint(), "ms", 3);
    preview.setOverlays(regions, contours);
    bench::report(prefix + " paint at fit", fastestPaint(), "ms", 3);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmarkFormat("gray8", QImage::Format_Grayscale8);
    benchmarkFormat("rgb32", QImage::Format_RGB32);
    benchmarkSpeckledRegion();
    benchmarkManyDefects();
    return 0;
}
