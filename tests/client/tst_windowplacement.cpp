/*
 * Checks the first placement of a window on a screen: the preferred size, limited per side to nine
 * tenths of the available area, and centred in it.
 */
#include "WindowPlacement.h"

#include <QtTest>

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
};

void TestWindowPlacement::placement_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("preferred");
    QTest::addColumn<QRect>("expected");
    const QSize preferred(1280, 800);
    QTest::newRow("large screen: preferred size, centred")
        << QRect(0, 0, 1920, 1160) << preferred << QRect(320, 180, 1280, 800);
    // 1366 * 0.9 gives 1229 and 740 * 0.9 gives 666; the top is 28 + (740 - 666) / 2 = 65, so the
    // panel's offset is kept.
    QTest::newRow("1366 x 768 below a panel: nine tenths")
        << QRect(0, 28, 1366, 740) << preferred << QRect(69, 65, 1229, 666);
    QTest::newRow("second screen to the right")
        << QRect(1920, 0, 1600, 900) << preferred << QRect(2080, 50, 1280, 800);
    // The width becomes 1152 although 1280 would just fit, while the height stays 800.
    QTest::newRow("only the width too small")
        << QRect(0, 0, 1280, 1024) << preferred << QRect(64, 112, 1152, 800);
    QTest::newRow("degenerate screen") << QRect(0, 0, 0, 0) << preferred << QRect(0, 0, 1, 1);
}

void TestWindowPlacement::placement()
{
    QFETCH(QRect, available);
    QFETCH(QSize, preferred);
    QFETCH(QRect, expected);
    const QRect placed = initialWindowGeometry(available, preferred);
    QCOMPARE(placed.size(), expected.size());
    // Centred to the pixel that integer halves allow.
    QVERIFY2(qAbs(placed.x() - expected.x()) <= 1 && qAbs(placed.y() - expected.y()) <= 1,
        qPrintable(QStringLiteral("%1, %2").arg(placed.x()).arg(placed.y())));
    // An empty rectangle contains nothing, so the degenerate row skips this check.
    if (!available.isEmpty())
        QVERIFY(available.contains(placed));
}

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
