// The find's matching without a window: the literal ASCII search, the real-number text, the
// pattern text and the walk over the nodes.
#include "AsciiLiteral.h"
#include "DictNode.h"
#include "FindQuery.h"
#include "HalconAdapterClient.h"
#include "RealText.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

std::shared_ptr<DictNode> makeNode(
    const QString &label, DictNodeKind kind, const QVariantList &values = {})
{
    // The parent link is not set here and neither are children; a test that needs a tree fills the
    // children lists itself.
    auto node = std::make_shared<DictNode>();
    node->label = label;
    node->kind = kind;
    node->values = values;
    // Kept equal to the number of values passed in, so a container made without values counts 0.
    node->totalCount = qint32(values.size());
    return node;
}

// The keys of the matched rows, each with "k" for a key hit and "v" for a value hit.
QStringList describe(const QList<FindMatch> &found)
{
    // One line per match, in the order found, so comparing two such lists checks the order of the
    // walk along with its hits.
    QStringList lines;
    for (const FindMatch &match : found) {
        // A node labelled "inner widths" that matched both ways reads "inner widths kv"; one with
        // only a value hit reads "inner widths v".
        lines << match.node->label + QLatin1Char(' ') + (match.keyMatched ? "k" : "")
                + (match.valueMatched ? "v" : "");
    }
    return lines;
}

} // namespace

// The slots go from the parts to the whole: first the literal search and the text forms a value is
// searched in, then the match of one value, then the walk over a tree. Each slot ending in _data
// fills the table for the slot of the same name, which runs once per row. A failure in an early
// slot therefore often explains those in the later ones.
class TestFindQuery : public QObject
{
    Q_OBJECT

private slots:
    void asciiLiteral_data();
    void asciiLiteral();
    void mayBeInReal_data();
    void mayBeInReal();
    void prefilterTakesOnlyAsciiLiterals_data();
    void prefilterTakesOnlyAsciiLiterals();
    void realTextIsTheVariantsText_data();
    void realTextIsTheVariantsText();
    void patternText_data();
    void patternText();
    void valueMatches_data();
    void valueMatches();
    void collectWalksNodesInOrder_data();
    void collectWalksNodesInOrder();
};

void TestFindQuery::asciiLiteral_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("inside") << "abc" << false << "xxabcxx" << true;
    QTest::newRow("at the end") << "abc" << false << "xxabc" << true;
    // The text stops after two of the needle's three characters. With four characters of text the
    // last start to try is index 1; a comparison begun at index 2 would run past the end.
    QTest::newRow("cut off at the end") << "abc" << false << "xxab" << false;
    QTest::newRow("other case") << "ABC" << false << "xabcx" << true;
    QTest::newRow("other case, case matters") << "ABC" << true << "xabcx" << false;
    QTest::newRow("same case, case matters") << "aBc" << true << "aBc" << true;
    QTest::newRow("text shorter than needle") << "abcd" << false << "abc" << false;
    QTest::newRow("empty text") << "a" << false << "" << false;
    // An empty needle counts as found in any text, just as an empty pattern matches at offset 0.
    QTest::newRow("empty needle") << "" << false << "abc" << true;
    // Ignoring case, U+212A folds to k and U+017F to s, the two characters outside ASCII with a
    // simple folding to an ASCII letter. A search that folds only A to Z would miss what the
    // pattern finds.
    QTest::newRow("Kelvin sign is k") << "k" << false << QString(QChar(0x212A)) << true;
    QTest::newRow("Kelvin sign is K") << "K" << false << QString(QChar(0x212A)) << true;
    QTest::newRow("Kelvin sign, case matters") << "k" << true << QString(QChar(0x212A)) << false;
    QTest::newRow("long s is s") << "S" << false << QString(QChar(0x17F)) << true;
    // U+00E0 is an a with a grave accent. Case folding keeps accents, so it must not pass for a
    // plain a.
    QTest::newRow("other letters do not fold") << "a" << false << QString(QChar(0xE0)) << false;
    // "[" is 0x5B and "{" is 0x7B, which differ in bit 0x20 alone, as the two cases of a letter
    // do. Folding by that bit without first checking for a letter would report a hit here.
    QTest::newRow("punctuation stays") << "[" << false << "{" << false;
}

void TestFindQuery::asciiLiteral()
{
    QFETCH(QString, needle);
    QFETCH(bool, matchCase);
    QFETCH(QString, text);
    QFETCH(bool, found);
    const AsciiLiteral literal(needle, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    QCOMPARE(literal.foundIn(text), found);
    // The literal search must agree with the pattern it stands in for.
    const QRegularExpression pattern(QRegularExpression::escape(needle),
        matchCase ? QRegularExpression::NoPatternOption
                  : QRegularExpression::CaseInsensitiveOption);
    QCOMPARE(pattern.match(text).hasMatch(), found);
}

// The question is whether the needle could occur in the text of some real number, not whether it
// is a number: "e-05" is only the tail of one, yet the answer is true.
void TestFindQuery::mayBeInReal_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("mayBeInReal");
    QTest::newRow("digits") << "1.5" << true;
    QTest::newRow("exponent") << "e-05" << true;
    QTest::newRow("inf, any case") << "INF" << true;
    QTest::newRow("nan") << "nan" << true;
    QTest::newRow("letter outside reals") << "x1" << false;
    // Both digits could stand in a real, but the blank between them cannot, and one such character
    // settles it.
    QTest::newRow("blank") << "1 2" << false;
}

void TestFindQuery::mayBeInReal()
{
    QFETCH(QString, needle);
    QFETCH(bool, mayBeInReal);
    QCOMPARE(AsciiLiteral(needle, Qt::CaseInsensitive).mayBeInReal(), mayBeInReal);
}

void TestFindQuery::prefilterTakesOnlyAsciiLiterals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("regularExpression");
    QTest::addColumn<bool>("prefiltered");
    QTest::newRow("ascii text") << "width" << false << true;
    // As a pattern "wid.h" finds "width", because the dot stands for any character; a literal
    // search for the same text would miss it. So no literal may be offered here.
    QTest::newRow("regular expression") << "wid.h" << true << false;
    // The needle has letters outside ASCII, which leaves the search to the pattern alone.
    QTest::newRow("non-ascii text") << QString::fromUtf8("größe") << false << false;
}

void TestFindQuery::prefilterTakesOnlyAsciiLiterals()
{
    QFETCH(QString, text);
    QFETCH(bool, regularExpression);
    QFETCH(bool, prefiltered);
    QCOMPARE(
        literalPrefilter(text, regularExpression, Qt::CaseInsensitive).has_value(), prefiltered);
}

void TestFindQuery::realTextIsTheVariantsText_data()
{
    QTest::addColumn<double>("value");
    // Both zeros, values on either side of the switch between decimal and exponent form, the
    // smallest and largest magnitudes, and the infinities and NaN, since each of these can take
    // its own way through a number formatter.
    const double values[] = {0.0, -0.0, 1.0, -1.5, 0.1, 1.0 / 3.0, 100.0, 123456.0, 1234567.0, 1e5,
        1e6, 1e15, 1e16, 1e17, 1e21, 1.5e300, 1e-4, 1e-5, 0.00012345, 1.25e-7, 5e-324,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), 12345.678,
        -9.87654321e-12, 2.5e10, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::nan("")};
    // Seventeen significant digits tell any two different doubles apart, so each row gets a name
    // of its own.
    for (const double value : values)
        QTest::newRow(qPrintable(QString::number(value, 'g', 17))) << value;
}

void TestFindQuery::realTextIsTheVariantsText()
{
    QFETCH(double, value);
    // The texts are compared, not the numbers: "1e+06" and "1000000" would count as different. It
    // also lets the NaN row work, as NaN does not equal itself.
    QCOMPARE(RealText(value).view().toString(), QVariant(value).toString());
}

void TestFindQuery::patternText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("regularExpression");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("literal") << "a.b" << false << false << "a\\.b";
    // The dot is escaped first and the word boundaries go around the result, so they keep their
    // meaning.
    QTest::newRow("whole words") << "a.b" << false << true << "\\ba\\.b\\b";
    QTest::newRow("regular expression") << "a.b" << true << false << "a.b";
    QTest::newRow("regular expression ignores whole words") << "a.b" << true << true << "a.b";
}

void TestFindQuery::patternText()
{
    QFETCH(QString, text);
    QFETCH(bool, regularExpression);
    QFETCH(bool, wholeWords);
    QFETCH(QString, pattern);
    QCOMPARE(findPatternText(text, regularExpression, wholeWords), pattern);
}

void TestFindQuery::valueMatches_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matched");
    QTest::newRow("string") << QVariant(QStringLiteral("Steel plate")) << "plate" << true;
    QTest::newRow("string, other case") << QVariant(QStringLiteral("Steel")) << "STEEL" << true;
    QTest::newRow("integer") << QVariant(qlonglong(-4711)) << "-47" << true;
    // 4711 contains 47, 71 and 11 but not 17; the digits have to stand next to each other in
    // order.
    QTest::newRow("integer, no hit") << QVariant(qlonglong(4711)) << "17" << false;
    // This value lies beyond 2^53, so a detour through double would change its last digits and
    // lose the match.
    QTest::newRow("largest integer")
        << QVariant(std::numeric_limits<qlonglong>::max()) << "9223372036854775807" << true;
    QTest::newRow("real in decimal form") << QVariant(0.05) << "0.05" << true;
    // The exponent is written with at least two digits, hence "e-06" and not "e-6".
    QTest::newRow("real in exponent form") << QVariant(5.5e-6) << "5.5e-06" << true;
    QTest::newRow("real, letters outside reals") << QVariant(1.5) << "x" << false;
    QTest::newRow("real, regular text of a real") << QVariant(1e21) << "e+21" << true;
    QTest::newRow("boolean through the variant") << QVariant(true) << "true" << true;
}

void TestFindQuery::valueMatches()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(bool, matched);
    const QRegularExpression pattern(
        findPatternText(text, false, false), QRegularExpression::CaseInsensitiveOption);
    // The query holds a bare pointer into this optional, so it has to outlive the query.
    const std::optional<AsciiLiteral> literal = literalPrefilter(text, false, Qt::CaseInsensitive);
    HalconAdapterClient client(QStringLiteral("/nonexistent/adapter.so"));
    // Without a literal nothing rules reals out, so the third field must then be true; otherwise
    // the literal itself answers.
    const FindQuery query{pattern, literal ? &*literal : nullptr,
        !literal || literal->mayBeInReal(), true, true, false, client};
    // The leading :: is needed, because inside this class the plain name means the test slot.
    QCOMPARE(::valueMatches(query, value), matched);
    // Without the literal prefilter the pattern alone decides the same.
    const FindQuery plain{pattern, nullptr, true, true, true, false, client};
    QCOMPARE(::valueMatches(plain, value), matched);
}

void TestFindQuery::collectWalksNodesInOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keys");
    QTest::addColumn<bool>("values");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("keys and values")
        << "width" << true << true << QStringList{"width k", "size v", "inner widths kv"};
    QTest::newRow("keys only") << "width" << true << false
                               << QStringList{"width k", "inner widths k"};
    QTest::newRow("values only") << "width" << false << true
                                 << QStringList{"size v", "inner widths v"};
    // The integer 42 and the real 42.0 both have the text "42", so both nodes are hits.
    QTest::newRow("numbers") << "42" << true << true << QStringList{"width v", "deep v"};
    QTest::newRow("nothing") << "absent" << true << true << QStringList{};
}

void TestFindQuery::collectWalksNodesInOrder()
{
    QFETCH(QString, text);
    QFETCH(bool, keys);
    QFETCH(bool, values);
    QFETCH(QStringList, found);
    // The root holds width, size and group, group holds inner and deeper, and deeper holds deep. A
    // hit on deep thus shows that the walk goes down more than one level, and its place in the
    // list that it keeps the order of the children.
    DictNode root;
    root.kind = DictNodeKind::Container;
    auto width = makeNode("width", DictNodeKind::Control, {qlonglong(42)});
    auto size = makeNode("size", DictNodeKind::Control, {QStringLiteral("the width")});
    auto group = makeNode("group", DictNodeKind::Container);
    auto inner = makeNode("inner widths", DictNodeKind::Control, {QStringLiteral("widths")});
    auto deeper = makeNode("deeper", DictNodeKind::Container);
    auto deep = makeNode("deep", DictNodeKind::Control, {42.0});
    deeper->children = {deep};
    group->children = {inner, deeper};
    root.children = {width, size, group};

    const QRegularExpression pattern(
        findPatternText(text, false, false), QRegularExpression::CaseInsensitiveOption);
    const std::optional<AsciiLiteral> literal = literalPrefilter(text, false, Qt::CaseInsensitive);
    HalconAdapterClient client(QStringLiteral("/nonexistent/adapter.so"));
    const FindQuery query{pattern, literal ? &*literal : nullptr,
        !literal || literal->mayBeInReal(), keys, values, false, client};
    QList<FindMatch> matches;
    collectFindMatches(root, query, matches);
    QCOMPARE(describe(matches), found);
}

QTEST_MAIN(TestFindQuery)
#include "tst_findquery.moc"
