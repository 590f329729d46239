// The tree's rows read from their nodes, and the measure of the key and type columns, without
// a window.
#include "ColumnWidthMeter.h"
#include "DictNode.h"
#include "NodeTreeItem.h"

#include <QApplication>
#include <QIcon>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace {

// Builds a node without children. The summary is derived from the label, so "key" gets "key value"
// and each column has a text of its own to check.
std::shared_ptr<DictNode> makeNode(
    const QString &label, const QString &typeLabel, DictNodeKind kind = DictNodeKind::Control)
{
    auto node = std::make_shared<DictNode>();
    node->label = label;
    node->typeLabel = typeLabel;
    node->kind = kind;
    node->valueSummary = label + QStringLiteral(" value");
    return node;
}

// Rounds each text up by itself, before indentation is added or the maximum taken; rounding later
// could differ by a pixel.
int exactAdvance(const QFontMetricsF &metrics, const QString &text)
{
    return qCeil(metrics.horizontalAdvance(text));
}

// The widest key at its depth below the top level and the widest type, every label shaped.
DocumentTextWidths bruteForceWidths(const DictNode &root, const QFont &font, int indentation)
{
    const QFontMetricsF metrics(font);
    DocumentTextWidths widths;
    // Holds nodes still to visit with their depth, in place of recursion. The root has no row and
    // is not measured, so its children start at depth 0. The order of visits does not matter for a
    // maximum.
    std::vector<std::pair<const DictNode *, int>> pending;
    for (const auto &child : root.children)
        pending.emplace_back(child.get(), 0);
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        widths.widestKey
            = std::max(widths.widestKey, exactAdvance(metrics, node->label) + indentation * depth);
        widths.widestType = std::max(widths.widestType, exactAdvance(metrics, node->typeLabel));
        for (const auto &child : node->children)
            pending.emplace_back(child.get(), depth + 1);
    }
    return widths;
}

// A document of many nodes whose texts are mostly copies of a few, as parsers hand them out;
// one record two thirds of the way down holds a wider key and type one level further down.
// From about 20,000 records on, the document is large enough to be measured by several
// threads.
std::shared_ptr<DictNode> sharedTextsDocument(int records)
{
    // The nodes take copies of these strings, which share one buffer per text through Qt's
    // implicit sharing.
    const QStringList keys{"id", "name", "score", "position"};
    const QStringList types{"integer", "string", "real", "dict"};
    auto root = makeNode("root", "dict", DictNodeKind::Container);
    for (int i = 0; i < records; ++i) {
        auto record = makeNode(QString::number(i), types.at(3), DictNodeKind::Container);
        for (int k = 0; k < keys.size(); ++k)
            record->children.push_back(makeNode(keys.at(k), types.at(k)));
        // Record 2000 of 3000, or 13333 of 20000. The extra node hangs below "position", at depth
        // 2, so an indentation of 20 adds 40 pixels to its key.
        if (i == records * 2 / 3) {
            record->children.back()->children.push_back(makeNode(
                QStringLiteral("a wider key, found deep"), QStringLiteral("tuple[99999]")));
        }
        root->children.push_back(record);
    }
    return root;
}

// Texts that share the characters of one buffer at different lengths, and copies of one text:
// only the text itself may decide its width.
std::shared_ptr<DictNode> overlappingTextsDocument()
{
    // Static because fromRawData does not copy: the characters must outlive every node that refers
    // to them.
    static const QChar kBuffer[] = {u'W', u'W', u'W', u'W', u'W', u'W', u'W', u'i', u'i'};
    auto root = makeNode("root", "dict", DictNodeKind::Container);
    for (const int length : {2, 9, 5, 1}) {
        const QString text = QString::fromRawData(kBuffer, length);
        // Every text starts at the same address, so a width remembered by address alone would be
        // wrong. Length 9 gives the whole buffer as key and its first 5 characters as type; length
        // 5 gives 5 and 3.
        root->children.push_back(makeNode(text, text.left(length / 2 + 1)));
    }
    // One text used as key and type, and at two depths: the parent at 0 and its copies at 1, where
    // the indentation makes the key column wider.
    const QString copied = QStringLiteral("copied key");
    auto parent = makeNode(copied, copied, DictNodeKind::Container);
    for (int i = 0; i < 5; ++i)
        parent->children.push_back(makeNode(copied, copied));
    root->children.push_back(parent);
    return root;
}

} // namespace

// Lets the test tables hold shared pointers to nodes; addColumn and QFETCH need the type known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(std::shared_ptr<DictNode>)

class TestTreeRows : public QObject
{
    Q_OBJECT

private slots:
    void rowReadsItsNode_data();
    void rowReadsItsNode();
    void storedDataComesFirst();
    void childRowsFollowNodes();
    void columnWidths_data();
    void columnWidths();
    void documentTextWidths_data();
    void documentTextWidths();
    void documentTextWidthsCancelled();
};

void TestTreeRows::rowReadsItsNode_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hasIcon");
    QTest::newRow("container") << int(DictNodeKind::Container) << true;
    QTest::newRow("control") << int(DictNodeKind::Control) << true;
    QTest::newRow("iconic") << int(DictNodeKind::Iconic) << true;
    QTest::newRow("unknown") << int(DictNodeKind::Unknown) << true;
    // A value outside the enumeration must give a row without an icon, while its texts still come
    // from the node.
    QTest::newRow("outside the known kinds") << 77 << false;
}

void TestTreeRows::rowReadsItsNode()
{
    QFETCH(int, kind);
    QFETCH(bool, hasIcon);
    const auto node = makeNode("key", "tuple[3]", DictNodeKind(kind));
    const NodeTreeItem row(node.get());
    QCOMPARE(row.text(0), QStringLiteral("key"));
    QCOMPARE(row.text(1), QStringLiteral("tuple[3]"));
    QCOMPARE(row.text(2), QStringLiteral("key value"));
    // Only column 0 hands out the node and the icon; the next checks make sure that column 1 has
    // neither.
    QCOMPARE(row.data(0, Qt::UserRole).value<void *>(), static_cast<void *>(node.get()));
    QVERIFY(!row.data(1, Qt::UserRole).isValid());
    QVERIFY(!row.data(1, Qt::DecorationRole).isValid());
    QCOMPARE(row.data(0, Qt::DecorationRole).isValid(), hasIcon);
    if (hasIcon)
        QVERIFY(!row.icon(0).isNull());
}

void TestTreeRows::storedDataComesFirst()
{
    // The row works from a bare pointer, so the node is declared first and outlives it.
    const auto node = makeNode("key", "integer");
    NodeTreeItem row(node.get());
    row.setText(2, QStringLiteral("set on the row"));
    row.setData(0, Qt::ToolTipRole, QStringLiteral("tip"));
    QCOMPARE(row.text(2), QStringLiteral("set on the row"));
    // Text set in column 2 must not hide what the node supplies for column 0.
    QCOMPARE(row.text(0), QStringLiteral("key"));
    QCOMPARE(row.toolTip(0), QStringLiteral("tip"));
}

void TestTreeRows::childRowsFollowNodes()
{
    auto root = makeNode("root", "dict", DictNodeKind::Container);
    auto a = makeNode("a", "dict", DictNodeKind::Container);
    a->children = {makeNode("a1", "integer"), makeNode("a2", "real")};
    root->children = {a, makeNode("b", "string")};
    // A plain item serves as parent, so no tree widget is needed. It owns the rows added to it and
    // deletes them at the end.
    QTreeWidgetItem top;
    addChildRows(&top, *root);
    QCOMPARE(top.childCount(), 2);
    QCOMPARE(top.child(0)->text(0), QStringLiteral("a"));
    QCOMPARE(top.child(1)->text(0), QStringLiteral("b"));
    // One level at a time: a row with children shows the indicator until its rows are made.
    auto *first = NodeTreeItem::of(top.child(0));
    QVERIFY(first->childRowsPending());
    QCOMPARE(first->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // The indicator is promised by the policy alone; no child rows exist yet.
    QCOMPARE(first->childCount(), 0);
    // "b" has no children in its node, so nothing is left to make for it.
    QVERIFY(!NodeTreeItem::of(top.child(1))->childRowsPending());
    // Making the rows also clears the pending state, and touches only this row: "b" still has none
    // afterwards.
    addChildRows(first, *a);
    QVERIFY(!first->childRowsPending());
    QCOMPARE(top.child(0)->childCount(), 2);
    QCOMPARE(top.child(0)->child(1)->text(1), QStringLiteral("real"));
    QCOMPARE(top.child(1)->childCount(), 0);
}

void TestTreeRows::columnWidths_data()
{
    QTest::addColumn<QStringList>("labels");
    // How many extra levels are put above the last label.
    QTest::addColumn<int>("depthOfWidest");
    QTest::newRow("short labels") << QStringList{"a", "bb", "ccc"} << 0;
    // The widest key may be a short one deep down.
    QTest::newRow("indentation counts") << QStringList{"wwwwwwww", "iiiiiiiiii"} << 6;
    // More labels than the meter shapes exactly, the widest last.
    QStringList many;
    // Lengths run from 1 to 17 and repeat, so many labels tie and the wide one added after the
    // loop has to win.
    for (int i = 0; i < 200; ++i)
        many << QString(i % 17 + 1, QLatin1Char('m'));
    many << QStringLiteral("WWWWWWWWWWWWWWWWWWWWW");
    QTest::newRow("many labels") << many << 0;
    // Combining marks and other scripts are always shaped.
    QTest::newRow("other scripts") << QStringList{QString::fromUtf8("e\u0301e\u0301e\u0301"),
        QString::fromUtf8("\u0645\u0631\u062d\u0628\u0627"), "abc"}
                                   << 0;
}

void TestTreeRows::columnWidths()
{
    QFETCH(QStringList, labels);
    QFETCH(int, depthOfWidest);
    constexpr int kIndentation = 20;
    // The last label sits depthOfWidest levels down, below a chain of nodes keyed "x".
    auto root = makeNode("x", "dict", DictNodeKind::Container);
    DictNode *parent = root.get();
    for (int i = 0; i < labels.size(); ++i) {
        const bool last = i == labels.size() - 1;
        // Only the last label gets the chain. With a depth of 6 it ends up 7 levels below the root
        // and gains 140 pixels of indentation, while the first label, one level down, gains 20.
        for (int level = 0; last && level < depthOfWidest; ++level) {
            parent->children.push_back(makeNode("x", "dict", DictNodeKind::Container));
            parent = parent->children.back().get();
        }
        // Each type has its own number, so the texts in the type column differ as well.
        parent->children.push_back(makeNode(labels.at(i), QStringLiteral("tuple[%1]").arg(i)));
    }
    const QFontMetricsF metrics(QApplication::font());
    ColumnWidthMeter meter(metrics);
    // The meter only gathers here; its widest values are read after the whole tree has been passed
    // to it.
    accumulateColumnWidths(meter, root.get(), kIndentation);

    // Measured by brute force: every label shaped exactly at its depth.
    int widestKey = 0;
    int widestType = 0;
    // Starts with the root itself at depth 0, unlike bruteForceWidths, because
    // accumulateColumnWidths is handed the root as a node to measure.
    std::vector<std::pair<const DictNode *, int>> pending{{root.get(), 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        widestKey = std::max(widestKey, exactAdvance(metrics, node->label) + kIndentation * depth);
        widestType = std::max(widestType, exactAdvance(metrics, node->typeLabel));
        for (const auto &child : node->children)
            pending.emplace_back(child.get(), depth + 1);
    }
    QCOMPARE(meter.widestKey(), widestKey);
    QCOMPARE(meter.widestType(), widestType);
}

void TestTreeRows::documentTextWidths_data()
{
    QTest::addColumn<std::shared_ptr<DictNode>>("root");
    QTest::addColumn<bool>("inWorker");
    // The root has texts but no row, so the expected result is that of a fresh DocumentTextWidths;
    // counting the root would show up here.
    QTest::newRow("empty") << makeNode("root", "dict", DictNodeKind::Container) << false;
    QTest::newRow("shared texts") << sharedTextsDocument(3000) << false;
    QTest::newRow("shared texts, in a worker thread") << sharedTextsDocument(3000) << true;
    // Sits at the size from which several threads share the work; the result must equal the
    // single-threaded walk of bruteForceWidths.
    QTest::newRow("large, measured by several threads") << sharedTextsDocument(20000) << false;
    QTest::newRow("large, from a worker thread") << sharedTextsDocument(20000) << true;
    QTest::newRow("overlapping and copied texts") << overlappingTextsDocument() << false;
    QTest::newRow("overlapping and copied texts, in a worker thread")
        << overlappingTextsDocument() << true;
}

void TestTreeRows::documentTextWidths()
{
    QFETCH(std::shared_ptr<DictNode>, root);
    QFETCH(bool, inWorker);
    constexpr int kIndentation = 20;
    const QFont font = QApplication::font();
    // Stays empty if the measurement gives no result, which the check before the comparison
    // catches.
    std::optional<DocumentTextWidths> measured;
    const auto measure = [&] {
        measured = measureDocumentTextWidths(*root, font, kIndentation);
    };
    if (inWorker) {
        // QThread::create returns a thread that has not started and belongs to the caller.
        std::unique_ptr<QThread> worker(QThread::create(measure));
        worker->start();
        // Waiting for the thread to finish also makes its write to the result visible here, so no
        // lock is needed.
        QVERIFY(worker->wait(30000));
    } else {
        measure();
    }
    QVERIFY(measured);
    const DocumentTextWidths expected = bruteForceWidths(*root, font, kIndentation);
    QCOMPARE(measured->widestKey, expected.widestKey);
    QCOMPARE(measured->widestType, expected.widestType);
}

void TestTreeRows::documentTextWidthsCancelled()
{
    const auto root = sharedTextsDocument(20000);
    std::atomic<bool> cancelled{false};
    // With the flag present but not set, the measurement must run through and return a value.
    QVERIFY(measureDocumentTextWidths(*root, QApplication::font(), 20, &cancelled));
    cancelled = true;
    // The flag is set before the call, so this covers a cancellation known from the start; the
    // answer is an empty optional, not partial widths.
    QVERIFY(!measureDocumentTextWidths(*root, QApplication::font(), 20, &cancelled));
}

// Needs a full QApplication, since the tests measure with its font and draw icons.
QTEST_MAIN(TestTreeRows)
#include "tst_treerows.moc"
