// A header section far wider than the header is drawn over the part that shows only, and
// looks the same there as a section drawn whole.
#include "WideSectionHeaderView.h"

#include <QImage>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Notes the widest section background the header asks for.
class SectionRecordingStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override
    {
        if (element == CE_HeaderSection)
            widestSection = qMax(widestSection, option->rect.width());
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable int widestSection = 0;
};

constexpr int kHeaderWidth = 400;

// A tree of three columns whose first is keyWidth wide, its header scrolled by offset.
std::unique_ptr<QTreeWidget> makeTree(
    int keyWidth, int offset, Qt::Alignment alignment, QStyle *style)
{
    auto tree = std::make_unique<QTreeWidget>();
    tree->setStyle(style);
    tree->setHeader(new WideSectionHeaderView(Qt::Horizontal, tree.get()));
    tree->header()->setStyle(style);
    tree->header()->setDefaultAlignment(alignment | Qt::AlignVCenter);
    tree->setColumnCount(3);
    tree->setHeaderLabels({QStringLiteral("Key"), QStringLiteral("Type"), QStringLiteral("Value")});
    tree->resize(kHeaderWidth, 200);
    tree->setColumnWidth(0, keyWidth);
    tree->setColumnWidth(1, 80);
    tree->header()->setOffset(offset);
    return tree;
}

QImage headerPicture(QTreeWidget &tree)
{
    return tree.header()->grab().toImage();
}

} // namespace

class TestWideSectionHeaderView : public QObject
{
    Q_OBJECT

private slots:
    void looksLikeASectionDrawnWhole_data();
    void looksLikeASectionDrawnWhole();
};

void TestWideSectionHeaderView::looksLikeASectionDrawnWhole_data()
{
    // The reference section is a little wider than the header, so it is drawn whole; its
    // offset puts its edges at the same places in view as the wide section's.
    constexpr int kWide = 200000;
    constexpr int kReference = kHeaderWidth + 200;
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("referenceOffset");
    QTest::addColumn<Qt::Alignment>("alignment");
    QTest::newRow("left edge and label in view") << 0 << 0 << Qt::Alignment(Qt::AlignLeft);
    QTest::newRow("both edges out of view") << kWide / 2 << 100 << Qt::Alignment(Qt::AlignLeft);
    QTest::newRow("right edge in view")
        << kWide - 150 << kReference - 150 << Qt::Alignment(Qt::AlignLeft);
    // A centred label sits in the middle of the whole section.
    QTest::newRow("centred label in view")
        << kWide / 2 - 200 << kReference / 2 - 200 << Qt::Alignment(Qt::AlignHCenter);
}

void TestWideSectionHeaderView::looksLikeASectionDrawnWhole()
{
    QFETCH(int, offset);
    QFETCH(int, referenceOffset);
    QFETCH(Qt::Alignment, alignment);
    SectionRecordingStyle style;
    const auto wide = makeTree(200000, offset, alignment, &style);
    const QImage picture = headerPicture(*wide);
    QVERIFY(style.widestSection > 0);
    QVERIFY2(
        style.widestSection < 2 * kHeaderWidth, qPrintable(QString::number(style.widestSection)));

    SectionRecordingStyle referenceStyle;
    const auto reference
        = makeTree(kHeaderWidth + 200, referenceOffset, alignment, &referenceStyle);
    const QImage referencePicture = headerPicture(*reference);
    QCOMPARE(referenceStyle.widestSection, kHeaderWidth + 200);
    QCOMPARE(picture.size(), referencePicture.size());
    QCOMPARE(picture, referencePicture);
}

QTEST_MAIN(TestWideSectionHeaderView)
#include "tst_widesectionheaderview.moc"
