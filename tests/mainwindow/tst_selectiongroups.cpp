// Grouping a selection for the composite preview: images first, then each overlay class, with
// everything that draws nothing left out.
#include "DictNode.h"
#include "SelectionGroups.h"

#include <QtTest>

#include <map>

namespace {

// Builds an iconic node with just the fields that grouping looks at. The node owns its iconic
// fields through a unique_ptr, so it can be moved but not copied.
DictNode iconic(const QString &label, const QString &objectClass, bool isImage = false)
{
    DictNode node;
    node.label = label;
    node.kind = DictNodeKind::Iconic;
    node.iconic = std::make_unique<DictIconicFields>();
    node.iconic->objectClass = objectClass;
    node.iconic->isImage = isImage;
    return node;
}

// Turns node pointers into their labels, in order, so that a failed comparison prints names. The
// pointers must not be null.
QStringList labels(const std::vector<const DictNode *> &nodes)
{
    QStringList result;
    for (const DictNode *node : nodes)
        result << node->label;
    return result;
}

} // namespace

// Covers groupSelection, which sorts selected nodes into images and four overlay lists, and the
// two predicates that decide what counts as an overlay. Both tests build their nodes in memory, so
// no document or window is needed.
class TestSelectionGroups : public QObject
{
    Q_OBJECT

private slots:
    void grouping_data();
    void grouping();
    void overlayClass_data();
    void overlayClass();
};

void TestSelectionGroups::grouping_data()
{
    // Selected in this order, by label: each label's node is defined in grouping().
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QStringList>("regions");
    QTest::addColumn<QStringList>("contours");
    QTest::addColumn<QStringList>("polygons");
    QTest::addColumn<QStringList>("parallels");
    QTest::addColumn<QStringList>("all");
    QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{} << QStringList{}
                             << QStringList{} << QStringList{} << QStringList{};
    // The groups come out in a fixed order, whatever the order of selection: the image was
    // selected third, yet leads the combined list.
    QTest::newRow("one of each, mixed order")
        << QStringList{"parallel", "region", "image", "polygon", "contour"} << QStringList{"image"}
        << QStringList{"region"} << QStringList{"contour"} << QStringList{"polygon"}
        << QStringList{"parallel"}
        << QStringList{"image", "region", "contour", "polygon", "parallel"};
    // "region2" is selected before "region" and must stay ahead of it, so sorting by label would
    // fail here.
    QTest::newRow("selection order within a group")
        << QStringList{"region2", "image", "region"} << QStringList{"image"}
        << QStringList{"region2", "region"} << QStringList{} << QStringList{} << QStringList{}
        << QStringList{"image", "region2", "region"};
    // Four ways to be left out: a control node, a mixed bundle, an unlisted class and a null
    // pointer.
    QTest::newRow("what draws nothing is left out")
        << QStringList{"control", "mixed", "unknown class", "null", "region"} << QStringList{}
        << QStringList{"region"} << QStringList{} << QStringList{} << QStringList{}
        << QStringList{"region"};
}

void TestSelectionGroups::grouping()
{
    QFETCH(QStringList, selected);
    QFETCH(QStringList, images);
    QFETCH(QStringList, regions);
    QFETCH(QStringList, contours);
    QFETCH(QStringList, polygons);
    QFETCH(QStringList, parallels);
    QFETCH(QStringList, all);
    DictNode control;
    control.label = QStringLiteral("control");
    control.kind = DictNodeKind::Control;
    // A control node's class draws nothing.
    control.iconic = std::make_unique<DictIconicFields>();
    // Given a class that would count as an overlay on an iconic node, so that only the kind can
    // exclude it.
    control.iconic->objectClass = QStringLiteral("region");
    // Filled completely before any address is taken; the entries of a std::map stay in place, so
    // the pointers in the selection remain valid.
    std::map<QString, DictNode> nodes;
    nodes.emplace("image", iconic("image", "image", true));
    nodes.emplace("region", iconic("region", "region"));
    nodes.emplace("region2", iconic("region2", "region"));
    nodes.emplace("contour", iconic("contour", "xld_cont"));
    nodes.emplace("polygon", iconic("polygon", "xld_poly"));
    nodes.emplace("parallel", iconic("parallel", "xld_parallel"));
    nodes.emplace("mixed", iconic("mixed", "mixed"));
    nodes.emplace("unknown class", iconic("unknown class", "xld_ext_para"));
    nodes.emplace("control", std::move(control));
    // The label "null" becomes a null pointer. A label missing from the map makes at() throw, so a
    // typing error in the table does not pass unnoticed.
    std::vector<const DictNode *> selection;
    for (const QString &label : selected)
        selection.push_back(label == QLatin1String("null") ? nullptr : &nodes.at(label));

    const SelectionGroups groups = groupSelection(selection);
    QCOMPARE(labels(groups.images), images);
    // The index fixes the overlay class: 0 region, 1 contour, 2 polygon, 3 parallel. The combined
    // list follows the same order after the images.
    QCOMPARE(labels(groups.overlays[0]), regions);
    QCOMPARE(labels(groups.overlays[1]), contours);
    QCOMPARE(labels(groups.overlays[2]), polygons);
    QCOMPARE(labels(groups.overlays[3]), parallels);
    QCOMPARE(labels(groups.all()), all);
    // A selection made up only of nodes that draw nothing would count as empty too.
    QCOMPARE(groups.isEmpty(), all.isEmpty());
}

void TestSelectionGroups::overlayClass_data()
{
    QTest::addColumn<QString>("objectClass");
    QTest::addColumn<bool>("isImage");
    QTest::addColumn<bool>("overlay");
    QTest::newRow("region") << "region" << false << true;
    QTest::newRow("contour") << "xld_cont" << false << true;
    QTest::newRow("polygon") << "xld_poly" << false << true;
    QTest::newRow("parallel lines") << "xld_parallel" << false << true;
    // An image is drawn, but it is not an overlay.
    QTest::newRow("image") << "image" << true << false;
    QTest::newRow("mixed bundle") << "mixed" << false << false;
    QTest::newRow("other class") << "xld_ext_para" << false << false;
}

void TestSelectionGroups::overlayClass()
{
    QFETCH(QString, objectClass);
    QFETCH(bool, isImage);
    QFETCH(bool, overlay);
    // The same answer is expected from the class name alone and from a whole node, so the two
    // predicates cannot drift apart.
    QCOMPARE(isOverlayClass(objectClass), overlay);
    const DictNode node = iconic("n", objectClass, isImage);
    QCOMPARE(isIconicOverlay(&node), overlay);
}

QTEST_GUILESS_MAIN(TestSelectionGroups)
#include "tst_selectiongroups.moc"
