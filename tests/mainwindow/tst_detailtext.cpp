// The detail panel's text and where a find hit lands in it, without a window. The complete
// value list comes from the fixture adapter.
#include "CompleteEntries.h"
#include "DetailText.h"
#include "DictNode.h"
#include "FixtureControl.h"
#include "HalconAdapterClient.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

// Builds DictNode objects by hand or through the fixture adapter, turns them into the panel's text
// with buildDetailText, and compares the lines. For find hits the path is longer: locateHit names
// the entry, hitPosition maps it to an offset in that text, and the characters there must be the
// ones that matched. A CompleteEntries object made from the client and the node is passed through
// these steps. Table cells hold nodes by shared pointer, so copying a cell does not copy the node.
Q_DECLARE_METATYPE(std::shared_ptr<DictNode>)

namespace {

// The type label and the total both follow from the number of values, so the node counts as fully
// held. A test that wants a truncated node changes totalCount and truncated afterwards.
DictNode controlNode(const QString &label, const QVariantList &values, const QString &summary)
{
    DictNode node;
    node.label = label;
    node.kind = DictNodeKind::Control;
    node.depth = 1; // a key of the top level
    node.typeLabel = QStringLiteral("tuple[%1]").arg(values.size());
    node.valueSummary = summary;
    node.values = values;
    node.totalCount = qint32(values.size());
    return node;
}

// The character at a document position of the panel's text and the text the hit covers.
QString hitText(const DetailText &text, const DetailHit &hit, CompleteEntries &complete)
{
    // A negative position means the hit has no place in the text; the empty result then fails a
    // comparison with the expected mark.
    const int start = hitPosition(text, hit, complete);
    return start < 0 ? QString() : text.plainText().mid(start, hit.length);
}

std::shared_ptr<DictNode> shared(DictNode node)
{
    return std::make_shared<DictNode>(std::move(node));
}

// The node below a chain of containers with the given steps above it; the returned pointer
// keeps the chain alive.
std::shared_ptr<DictNode> below(const DictPath &steps, DictNode node)
{
    // The top node gets no label and stands for the root, which the path line leaves out.
    auto top = std::make_shared<DictNode>();
    top->kind = DictNodeKind::Container;
    DictNode *parent = top.get();
    for (const DictPathSegment &step : steps) {
        auto child = std::make_shared<DictNode>();
        child->kind = DictNodeKind::Container;
        child->label = step.key;
        child->segmentKind = step.kind;
        child->segmentIndex = step.index;
        child->depth = parent->depth + 1;
        child->parent = parent;
        // The parent's list keeps the child alive once the local pointer goes, so the raw pointer
        // taken next stays valid.
        parent->children.push_back(child);
        parent = child.get();
    }
    // Replaces the depth of 1 that controlNode set. With the steps a and [2], the node ends up
    // three levels below the top.
    node.depth = parent->depth + 1;
    node.parent = parent;
    parent->children.push_back(shared(std::move(node)));
    // The aliasing constructor makes a pointer that owns the top but points to the new node.
    // Owning the node alone would let the containers above it be destroyed, and its parent pointer
    // would dangle.
    return std::shared_ptr<DictNode>(top, parent->children.back().get());
}

} // namespace

class TestDetailText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lines_data();
    void lines();
    void hitLocation_data();
    void hitLocation();
    void completeListFromAdapter();
    void splitCompleteText_data();
    void splitCompleteText();
    void wrapMode_data();
    void wrapMode();

private:
    // Members are destroyed in reverse order, so the client goes before the fixture and the
    // folder.
    QTemporaryDir dir;
    FixtureControl fixture;
    std::unique_ptr<HalconAdapterClient> client;
};

// The client is null until this has run, and later tests dereference it. Qt Test runs no test
// function if a check fails here.
void TestDetailText::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(fixture.isOpen());
    client = std::make_unique<HalconAdapterClient>(FixtureControl::libraryPath());
    QVERIFY(client->isLoaded());
}

void TestDetailText::lines_data()
{
    QTest::addColumn<std::shared_ptr<DictNode>>("node");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("offersAllValues");

    DictNode root;
    root.kind = DictNodeKind::Container;
    root.typeLabel = QStringLiteral("dict");
    QTest::newRow("root") << shared(std::move(root)) << QStringList{"Path: (root)", "Type: dict"}
                          << false;

    // The path joins the steps with " / " and shows an index step in brackets, taken from
    // segmentIndex since its key is empty. The type label "tuple[1]" from controlNode is replaced
    // to show that the label is printed as it stands.
    DictNode nested = controlNode("b", {qlonglong(5)}, "5");
    nested.typeLabel = QStringLiteral("integer");
    QTest::newRow("keys and indices")
        << below({{DictPathSegmentKind::Key, "a", 0}, {DictPathSegmentKind::Index, QString(), 2}},
               std::move(nested))
        << QStringList{"Path: a / [2] / b", "Type: integer", "Value: 5", "",
               "Values (showing 1 of 1):", "  5"}
        << false;

    // Two of nine values are held. The type line still says tuple[2], because controlNode derived
    // it from the held values before the total was raised. This is the one row that expects the
    // offer of all values.
    DictNode truncated = controlNode("t", {qlonglong(1), qlonglong(2)}, "1, 2, ...");
    truncated.totalCount = 9;
    truncated.truncated = true;
    QTest::newRow("truncated") << shared(std::move(truncated))
                               << QStringList{"Path: t", "Type: tuple[2]", "Value: 1, 2, ...", "",
                                      "Values (showing 2 of 9):", "  1", "  2", "  ... truncated"}
                               << true;

    // With no values, the blank line and the values heading are left out too.
    QTest::newRow("empty summary has no value line")
        << shared(controlNode("e", {}, "")) << QStringList{"Path: e", "Type: tuple[0]"} << false;

    DictNode iconic;
    iconic.label = QStringLiteral("img");
    iconic.kind = DictNodeKind::Iconic;
    iconic.depth = 1;
    iconic.typeLabel = QStringLiteral("image");
    iconic.iconic = std::make_unique<DictIconicFields>();
    iconic.iconic->objectClass = QStringLiteral("image");
    // An iconic node lists its detailLines as entries; its values stay empty.
    iconic.iconic->detailLines = {"width: 4", "height: 3"};
    iconic.iconic->detailEntryCount = 2;
    QTest::newRow("iconic") << shared(std::move(iconic))
                            << QStringList{"Path: img", "Type: image", "Object class: image", "",
                                   "Values (showing 2 of 2):", "  width: 4", "  height: 3"}
                            << false;
}

void TestDetailText::lines()
{
    QFETCH(std::shared_ptr<DictNode>, node);
    QFETCH(QStringList, expected);
    QFETCH(bool, offersAllValues);
    CompleteEntries complete(*client, *node);
    // With false the text lists only the held values; completeListFromAdapter passes true for the
    // whole list.
    const DetailText text = buildDetailText(*node, false, complete);
    QCOMPARE(text.lines, expected);
    QCOMPARE(text.offersAllValues, offersAllValues);
}

void TestDetailText::hitLocation_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("onValueLine");
    // Entries count from 1; 0 goes with a hit on the value line or with no hit.
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("marked");
    QTest::newRow("on the value line") << "b, c" << true << 0 << "b, c";
    // The anchors keep the pattern from matching the whole summary "a, b, c, ...", so the search
    // goes on to the entries, where "c" is the third.
    QTest::newRow("in an entry") << "^c$" << false << 3 << "c";
    // The value 2.5e-7 is matched in the form the panel prints, with a two-digit exponent. The
    // summary does not contain it.
    QTest::newRow("real in its shown notation") << "e-07" << false << 4 << "e-07";
    QTest::newRow("no hit") << "zz" << false << 0 << "";
}

void TestDetailText::hitLocation()
{
    QFETCH(QString, pattern);
    QFETCH(bool, onValueLine);
    QFETCH(int, entry);
    QFETCH(QString, marked);
    const DictNode node = controlNode("v", {"a", "b", "c", 2.5e-7}, "a, b, c, ...");
    CompleteEntries complete(*client, node);
    const DetailHit hit = locateHit(node, QRegularExpression(pattern), false, false, complete);
    QCOMPARE(hit.onValueLine, onValueLine);
    QCOMPARE(hit.entry, entry);
    QCOMPARE(hit.isValid(), !marked.isEmpty());
    // The node holds all four of its values, so no hit can depend on the complete list.
    QVERIFY(!hit.needsCompleteList);
    const DetailText text = buildDetailText(node, false, complete);
    QCOMPARE(hit.isValid() ? hitText(text, hit, complete) : QString(), marked);
}

// A hit beyond the held values is found in the complete list only when uncapped, and then
// the complete list is shown so that the mark has its line.
void TestDetailText::completeListFromAdapter()
{
    // The node holds 0 and 1 out of four values; "full" is the text from which the other two come.
    QJsonObject child{{"label", "big"}, {"kind", "control"}, {"values", QJsonArray{0, 1}},
        {"total", 4}, {"truncated", true}, {"summary", "0, 1, ..."}, {"type", "tuple[4]"},
        {"full", "[0, 1, 2, 3]"}};
    const QString path = dir.filePath(QStringLiteral("doc.hdict"));
    QVERIFY(FixtureControl::writeFixture(path,
        QJsonObject{{"label", "root"}, {"kind", "container"}, {"children", QJsonArray{child}}}));
    const std::shared_ptr<DictNode> root = client->parseFile(path);
    QVERIFY(root && root->children.size() == 1);
    const DictNode &node = *root->children.front();

    CompleteEntries capped(*client, node);
    // The value 3 is neither held nor in the summary, so the capped search finds nothing.
    QVERIFY(!locateHit(node, QRegularExpression("^3$"), false, false, capped).isValid());

    // A second CompleteEntries keeps the uncapped search independent of the one before.
    CompleteEntries uncapped(*client, node);
    const DetailHit hit = locateHit(node, QRegularExpression("^3$"), false, true, uncapped);
    QCOMPARE(hit.entry, 4);
    QVERIFY(hit.needsCompleteList);
    const DetailText text = buildDetailText(node, true, uncapped);
    QCOMPARE(text.plainText().split(QLatin1Char('\n')),
        (QStringList{"Path: big", "Type: tuple[4]", "Value: 0, 1, ...", "",
            "Values (all 4):", "  0", "  1", "  2", "  3"}));
    QVERIFY(!text.offersAllValues);
    // The position is looked up in the text built with the complete list; the text of held values
    // has no line for entry 4.
    QCOMPARE(hitText(text, hit, uncapped), QStringLiteral("3"));
}

void TestDetailText::splitCompleteText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("bracketed") << "[1, 2, 3]" << QStringList{"1", "2", "3"};
    QTest::newRow("without brackets") << "1, 2" << QStringList{"1", "2"};
    QTest::newRow("empty entries stay") << "[a, , b]" << QStringList{"a", "", "b"};
    // Only a comma followed by a blank separates entries, so "a,b" remains one.
    QTest::newRow("comma without blank stays inside") << "[a,b]" << QStringList{"a,b"};
}

void TestDetailText::splitCompleteText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QCOMPARE(CompleteEntries::split(text), entries);
}

void TestDetailText::wrapMode_data()
{
    QTest::addColumn<int>("longestLine");
    QTest::addColumn<int>("mode");
    QTest::newRow("short") << 80 << int(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The limit is inclusive: 10000 characters still wrap at words, 10001 wrap anywhere.
    QTest::newRow("at the limit") << 10000 << int(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTest::newRow("over the limit") << 10001 << int(QTextOption::WrapAnywhere);
}

void TestDetailText::wrapMode()
{
    QFETCH(int, longestLine);
    QFETCH(int, mode);
    DetailText text;
    // The long line stands between two short ones, so looking at just the first or last line would
    // give the wrong mode.
    text.lines = QStringList{"Path: x", QString(longestLine, QLatin1Char('a')), "Type: y"};
    QCOMPARE(int(wrapModeFor(text)), mode);
    // A line of the complete list counts the same.
    DetailText listed;
    // The ordinary lines are short here, so only the complete list can bring the mode about.
    listed.lines = QStringList{"Path: x", "Type: y"};
    // The indent is part of the line length: for 80, two blanks and 78 letters. longestEntry is
    // set by hand to the same figure.
    listed.entryText = QStringLiteral("  ") + QString(longestLine - 2, QLatin1Char('a'));
    listed.longestEntry = longestLine;
    QCOMPARE(int(wrapModeFor(listed)), mode);
}

QTEST_GUILESS_MAIN(TestDetailText)
#include "tst_detailtext.moc"
