// The overlay scene's extent and its shift onto a canvas, without a preview widget.
#include "OverlayScene.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// The three lists run in parallel: region({2}, {3}, {5}) is one run in row 2 from column 3 to
// column 5.
OverlayRegion region(QList<qint32> rows, QList<qint32> starts, QList<qint32> ends)
{
    return {std::move(rows), std::move(starts), std::move(ends), QColor(Qt::red)};
}

} // namespace

class TestOverlayScene : public QObject
{
    Q_OBJECT

private slots:
    void emptyScene();
    void extent_data();
    void extent();
    void shiftBackMovesEverything();
    void shiftBackClampsRuns();
};

void TestOverlayScene::emptyScene()
{
    // isEmpty() asks whether anything was added, hasExtent() whether any of it has a place. The
    // contour below makes the two differ.
    OverlayScene scene;
    QVERIFY(scene.isEmpty());
    QVERIFY(!scene.hasExtent());
    // A contour whose points all lie nowhere is kept but has no extent.
    scene.addContour({QPointF(std::nan(""), 1.0)}, Qt::blue);
    QVERIFY(!scene.isEmpty());
    QVERIFY(!scene.hasExtent());
}

void TestOverlayScene::extent_data()
{
    QTest::addColumn<QList<OverlayRegion>>("regions");
    QTest::addColumn<QList<QPointF>>("contour");
    QTest::addColumn<QRectF>("extent");
    // Runs are inclusive at both ends and cover whole pixels.
    QTest::newRow("one run") << QList<OverlayRegion>{region({2}, {3}, {5})} << QList<QPointF>{}
                             << QRectF(QPointF(3, 2), QPointF(6, 3));
    // The right edge is the end column plus one, so a run from 0 to 0 is one pixel wide.
    QTest::newRow("single pixel") << QList<OverlayRegion>{region({0}, {0}, {0})} << QList<QPointF>{}
                                  << QRectF(0, 0, 1, 1);
    // The edges are 9 and 7 + 1 = 8. They change places, which gives an extent from 8 to 9 and no
    // negative width.
    QTest::newRow("reversed run") << QList<OverlayRegion>{region({4}, {9}, {7})} << QList<QPointF>{}
                                  << QRectF(QPointF(8, 4), QPointF(9, 5));
    // The second run has a row and a start but no end, so it must not stretch the extent to 50.
    QTest::newRow("runs beyond the shortest list are not drawn") << QList<OverlayRegion>{
        region({1, 50}, {1, 50}, {1})} << QList<QPointF>{} << QRectF(1, 1, 1, 1);
    // Contour points sit at pixel centres.
    QTest::newRow("contour") << QList<OverlayRegion>{}
                             << QList<QPointF>{QPointF(1, 2), QPointF(4, 8)}
                             << QRectF(QPointF(1.5, 2.5), QPointF(4.5, 8.5));
    // The infinite point is left out. One point remains, and its extent of zero width and height
    // still counts as an extent.
    QTest::newRow("contour with an infinite point")
        << QList<OverlayRegion>{}
        << QList<QPointF>{QPointF(1, 2), QPointF(std::numeric_limits<double>::infinity(), 0)}
        << QRectF(QPointF(1.5, 2.5), QPointF(1.5, 2.5));
    // The run covers (0, 0) to (2, 1) and the point sits at (-2.5, 5.5). The union takes its left
    // and bottom from the point, its top and right from the run.
    QTest::newRow("region and contour")
        << QList<OverlayRegion>{region({0}, {0}, {1})} << QList<QPointF>{QPointF(-3, 5)}
        << QRectF(QPointF(-2.5, 0), QPointF(2, 5.5));
}

void TestOverlayScene::extent()
{
    QFETCH(QList<OverlayRegion>, regions);
    QFETCH(QList<QPointF>, contour);
    QFETCH(QRectF, extent);
    OverlayScene scene;
    for (const OverlayRegion &added : regions)
        scene.addRegion(added);
    // An empty list stands for a row without a contour, so none is added.
    if (!contour.isEmpty())
        scene.addContour(contour, Qt::green);
    QVERIFY(scene.hasExtent());
    QCOMPARE(scene.extent(), extent);
    // The region is kept whole even where some of its runs are not drawn.
    QCOMPARE(scene.regionOverlays().size(), regions.size());
}

void TestOverlayScene::shiftBackMovesEverything()
{
    OverlayScene scene;
    scene.addRegion(region({10, 11}, {20, 21}, {25, 26}));
    scene.addContour({QPointF(30.0, 40.0)}, Qt::green);
    // The first argument is taken from columns and x, the second from rows and y: point (30, 40)
    // becomes (10, 30), and its centre (10.5, 30.5) then bounds the extent.
    scene.shiftBack(20, 10);
    QCOMPARE(scene.regionOverlays().front().rows, (QList<qint32>{0, 1}));
    QCOMPARE(scene.regionOverlays().front().columnStarts, (QList<qint32>{0, 1}));
    QCOMPARE(scene.regionOverlays().front().columnEnds, (QList<qint32>{5, 6}));
    QCOMPARE(scene.contourOverlays().front().points, QList<QPointF>{QPointF(10.0, 30.0)});
    QCOMPARE(scene.extent(), QRectF(QPointF(0, 0), QPointF(10.5, 30.5)));
}

void TestOverlayScene::shiftBackClampsRuns()
{
    OverlayScene scene;
    scene.addRegion(region({std::numeric_limits<qint32>::min()},
        {std::numeric_limits<qint32>::max()}, {std::numeric_limits<qint32>::max()}));
    // Taking -10 from the largest column and 10 from the smallest row would both leave the 32-bit
    // range. The values must stop at the limit, as a wrapped one would land at the opposite end.
    scene.shiftBack(-10, 10);
    const OverlayRegion &shifted = scene.regionOverlays().front();
    QCOMPARE(shifted.rows.front(), std::numeric_limits<qint32>::min());
    QCOMPARE(shifted.columnStarts.front(), std::numeric_limits<qint32>::max());
}

QTEST_GUILESS_MAIN(TestOverlayScene)
#include "tst_overlayscene.moc"
