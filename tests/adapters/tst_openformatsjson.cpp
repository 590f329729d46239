/*
 * Checks how JSON documents turn into DictNode trees when HalconAdapterClient loads the
 * open-formats adapter, and which files and settings it refuses. Qt Test runs initTestCase()
 * first, which loads the one client that the test functions share; state left in the reader by one
 * parse therefore meets the next, and several tests rely on that. Most tests build JSON text, pass
 * it through parse(), which writes it to the temporary directory and reads it back with import
 * options, and then look up a node by its path. Failing input must give a null root and an error
 * text, which is matched by a fragment.
 */
#include "HalconAdapterClient.h"
#include "OpenFormatsTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

// The open-format adapter read through the client, as the viewer reads .json files.
class TestOpenFormatsJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row,
    // so the two names must change together.
    void importSettings_data();
    void importSettings();
    void refusedSettings_data();
    void refusedSettings();
    void keyPathsAndLabels();
    void truncationAndFullValueText();
    void realNotationMatchesTheDetailPanel_data();
    void realNotationMatchesTheDetailPanel();
    void summariesStayShort();
    void nestingWithinTheLimit();
    void tupleBeyondTheParserCount();
    void badInput_data();
    void badInput();
    void textsOfALargeFile_data();
    void textsOfALargeFile();
    void truncatedAfterALongerFile_data();
    void truncatedAfterALongerFile();
    void foreignFormatsAreRefused_data();
    void foreignFormatsAreRefused();

private:
    std::shared_ptr<DictNode> parse(
        const QByteArray &json, const JsonImportOptions &options, QString *error = nullptr);

    // Declared before client, so it is destroyed after it: the directory and its files outlive the
    // client that read them.
    QTemporaryDir dir;
    // Kept for the whole run instead of being made anew for each test, so a parse that leaves the
    // reader in a bad state shows up in the tests that follow.
    std::unique_ptr<HalconAdapterClient> client;
};

// Qt Test skips the test functions when this one fails, so they can use client without checking it
// for null.
void TestOpenFormatsJson::initTestCase()
{
    QVERIFY(dir.isValid());
    client = std::make_unique<HalconAdapterClient>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QVERIFY(client->isLoaded());
    // Loading alone would not tell which adapter was picked up; the version text shows that this
    // one works without HALCON.
    QVERIFY(client->halconVersion().contains(QLatin1String("HALCON is not used")));
}

// Every call uses the same name, doc.json, so a document on disk lasts only until the next call.
// Returns null when the client refuses the file, and the reason goes to error if the caller passed
// one.
std::shared_ptr<DictNode> TestOpenFormatsJson::parse(
    const QByteArray &json, const JsonImportOptions &options, QString *error)
{
    const QString path = writeFile(QDir(dir.path()), QStringLiteral("doc.json"), json);
    return client->parseFileWithOptions(path, options, error);
}

// The literal texts default to what the rows for plain default options expect (1, 0 and HNULL), so
// a test that names only an array mode changes nothing but the arrays.
JsonImportOptions overridden(const QString &arrays, const QString &trueText = QStringLiteral("1"),
    const QString &falseText = QStringLiteral("0"),
    const QString &nullText = QStringLiteral("HNULL"))
{
    JsonImportOptions options;
    options.overrideDefaults = true;
    options.jsonValueTrue = trueText;
    options.jsonValueFalse = falseText;
    options.jsonValueNull = nullText;
    options.convertJsonArraysTo = arrays;
    return options;
}

void TestOpenFormatsJson::importSettings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<JsonImportOptions>("options");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typeLabel");
    QTest::addColumn<int>("childCount");
    QTest::addColumn<QVariantList>("values");

    const int control = int(DictNodeKind::Control);
    const int container = int(DictNodeKind::Container);
    const JsonImportOptions defaults;
    const QByteArray literals = R"({"t": true, "f": false, "n": null})";
    QTest::newRow("true is 1 by default")
        << literals << defaults << "t" << control << "integer" << 0 << QVariantList{qint64(1)};
    QTest::newRow("false is 0 by default")
        << literals << defaults << "f" << control << "integer" << 0 << QVariantList{qint64(0)};
    QTest::newRow("null is HNULL by default") << literals << defaults << "n" << control << "string"
                                              << 0 << QVariantList{QStringLiteral("HNULL")};
    // The replacement text decides the type of the value: "yes" stays a string, "2.5" is read as a
    // real and "-7" as an integer. The rows below take one of each.
    const JsonImportOptions custom = overridden("dict", "yes", "2.5", "-7");
    QTest::newRow("true as a text") << literals << custom << "t" << control << "string" << 0
                                    << QVariantList{QStringLiteral("yes")};
    QTest::newRow("false as a real")
        << literals << custom << "f" << control << "real" << 0 << QVariantList{2.5};
    QTest::newRow("null as an integer")
        << literals << custom << "n" << control << "integer" << 0 << QVariantList{qint64(-7)};

    // Used with the dict and tuple_if_possible modes only. In tuple mode the array within an array
    // under "nested" would make the whole document fail, as refusedSettings() shows, so the tuple
    // rows have smaller documents of their own.
    const QByteArray arrays
        = R"({"flat": [1, 2.5, "x"], "nested": [[1, 2], [3]], "objects": [{"a": 1}, 7], "empty": []})";
    QTest::newRow("dict: an array becomes index children")
        << arrays << defaults << "flat" << container << "dict" << 3 << QVariantList{};
    // Paths join keys and bracketed, zero-based indexes with slashes: "flat/[2]" is the third
    // entry of the array under "flat".
    QTest::newRow("dict: an entry of an array")
        << arrays << defaults << "flat/[2]" << control << "string" << 0
        << QVariantList{QStringLiteral("x")};
    QTest::newRow("dict: an empty array is an empty dict")
        << arrays << defaults << "empty" << container << "dict" << 0 << QVariantList{};
    const JsonImportOptions ifPossible = overridden("tuple_if_possible");
    QTest::newRow("tuple_if_possible: plain values form a tuple")
        << arrays << ifPossible << "flat" << control << "tuple[3]" << 0
        << QVariantList{qint64(1), 2.5, QStringLiteral("x")};
    // The entries [1, 2] and [3] are not plain values, so the outer array becomes a dict with two
    // index children. The choice is made for each array by itself, as the next rows show for the
    // inner ones.
    QTest::newRow("tuple_if_possible: nested arrays stay dicts")
        << arrays << ifPossible << "nested" << container << "dict" << 2 << QVariantList{};
    QTest::newRow("tuple_if_possible: the inner arrays are tuples")
        << arrays << ifPossible << "nested/[0]" << control << "tuple[2]" << 0
        << QVariantList{qint64(1), qint64(2)};
    // A tuple of one carries the label of its value's type, "integer" here, and not "tuple[1]".
    QTest::newRow("tuple_if_possible: a one-value array is a one-value tuple")
        << arrays << ifPossible << "nested/[1]" << control << "integer" << 0
        << QVariantList{qint64(3)};
    const JsonImportOptions tuple = overridden("tuple");
    const QByteArray objects = R"({"objects": [{"a": 1}, 7]})";
    QTest::newRow("tuple: an array of dictionaries keeps them")
        << objects << tuple << "objects/[0]/a" << control << "integer" << 0
        << QVariantList{qint64(1)};
    // One object among the entries is enough to keep the array from being a tuple, so the 7 beside
    // it becomes an index child with a value of its own.
    QTest::newRow("tuple: a plain value beside dictionaries")
        << objects << tuple << "objects/[1]" << control << "integer" << 0
        << QVariantList{qint64(7)};
    // The same text gives a container without children in dict mode; here it is a control node
    // with no values.
    QTest::newRow("tuple: an empty array is an empty tuple")
        << QByteArray(R"({"empty": []})") << tuple << "empty" << control << "tuple[0]" << 0
        << QVariantList{};

    // 9223372036854775808 is 2^63, one more than the largest qint64, so "big" can only be kept as
    // a real; as a power of two it is still exact. With a minus sign the same digits are the
    // smallest qint64 and fit.
    const QByteArray numbers
        = R"({"big": 9223372036854775808, "whole": 1.0, "min": -9223372036854775808, "e": 1e3})";
    QTest::newRow("beyond int64 becomes a real")
        << numbers << defaults << "big" << control << "real" << 0
        << QVariantList{9223372036854775808.0};
    QTest::newRow("1.0 stays a real")
        << numbers << defaults << "whole" << control << "real" << 0 << QVariantList{1.0};
    QTest::newRow("the smallest int64 stays an integer")
        << numbers << defaults << "min" << control << "integer" << 0
        << QVariantList{std::numeric_limits<qint64>::min()};
    QTest::newRow("an exponent makes a real")
        << numbers << defaults << "e" << control << "real" << 0 << QVariantList{1000.0};
    QTest::newRow("escapes and non-ASCII keys")
        << QByteArray("{\"gr\xC3\xB6\xC3\x9F"
                      "e\": \"a\\tb\\u00e9\\ud83d\\ude00\"}")
        << defaults
        << QString::fromUtf8("gr\xC3\xB6\xC3\x9F"
                             "e")
        << control << "string" << 0
        << QVariantList{QString::fromUtf8("a\tb\xC3\xA9\xF0\x9F\x98\x80")};
}

void TestOpenFormatsJson::importSettings()
{
    QFETCH(QByteArray, json);
    QFETCH(JsonImportOptions, options);
    QFETCH(QString, path);
    QString error;
    const std::shared_ptr<DictNode> root = parse(json, options, &error);
    QVERIFY2(root, qPrintable(error));
    const DictNode *node = findNode(root.get(), path);
    QVERIFY2(node, qPrintable(path));
    QTEST(int(node->kind), "kind");
    // Needed beside the check of the values: QVariant compares numbers across types, so an integer
    // 1 would pass for a real 1.0 there.
    QTEST(node->typeLabel, "typeLabel");
    QTEST(int(node->children.size()), "childCount");
    QTEST(node->values, "values");
    // QTEST fetches its column by itself; this fetch is for the count in the next check.
    QFETCH(QVariantList, values);
    // A container counts no values, whatever the number of its children; a control node counts its
    // own, so 3 for "tuple[3]" and 0 for "tuple[0]".
    QCOMPARE(node->totalCount, node->kind == DictNodeKind::Control ? values.size() : 0);
    QVERIFY(!node->truncated);
}

void TestOpenFormatsJson::refusedSettings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<JsonImportOptions>("options");
    QTest::addColumn<QString>("errorPart");

    // The message names the outer array, the one that could not become a tuple, and not the [2]
    // inside it.
    QTest::newRow("tuple: an array in an array")
        << QByteArray(R"({"a": {"b": [1, [2]]}})") << overridden("tuple")
        << "The JSON array at a / b holds an array";
    // The document has no array at all, so the mode must be checked for itself and not just when
    // an array has to be converted.
    QTest::newRow("an unknown array mode")
        << QByteArray(R"({"a": 1})") << overridden("list") << "convert_json_arrays_to";
}

void TestOpenFormatsJson::refusedSettings()
{
    QFETCH(QByteArray, json);
    QFETCH(JsonImportOptions, options);
    QString error;
    QVERIFY(!parse(json, options, &error));
    QFETCH(QString, errorPart);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

void TestOpenFormatsJson::keyPathsAndLabels()
{
    const std::shared_ptr<DictNode> root = client->parseFile(samplePath("plate_results.json"));
    QVERIFY(root);
    QVERIFY(root->path().isEmpty());
    QCOMPARE(root->children.front()->label, QStringLiteral("name"));
    const DictNode *label = findNode(root.get(), QStringLiteral("measurements/[1]/label"));
    QVERIFY(label);
    // A key segment leaves its index at 0 and an index segment leaves its key empty; both fields
    // take part in the comparison.
    const DictPath expected{{DictPathSegmentKind::Key, QStringLiteral("measurements"), 0},
        {DictPathSegmentKind::Index, QString(), 1},
        {DictPathSegmentKind::Key, QStringLiteral("label"), 0}};
    QCOMPARE(label->path(), expected);
    QCOMPARE(label->values, QVariantList{QStringLiteral("hole 2")});
    // Keys come in file order.
    QStringList keys;
    for (const auto &child : root->children)
        keys << child->label;
    // A container that sorted its keys would put "calibration" first, so this list tells file
    // order from sorted order.
    QCOMPARE(keys,
        QStringList({"name", "version", "passed", "operator", "tolerance_mm", "images",
            "calibration", "measurements", "tags", "matrix"}));
}

// Builds a tuple longer than a node holds, then checks that the node keeps the beginning and that
// its handle still leads to the rest.
void TestOpenFormatsJson::truncationAndFullValueText()
{
    QByteArray json = "{\"mixed\": [";
    QVariantList expected;
    for (int i = 0; i < 2500; ++i) {
        if (i > 0)
            json += ", ";
        // Mixes the three value types in turn: 0 gives the integer -1200, 1 gives the real 1/7 and
        // 2 gives the text "s2". The integers run from -1200 to 1299, so both signs occur.
        if (i % 3 == 0) {
            json += QByteArray::number(i - 1200);
            expected << qint64(i - 1200);
        } else if (i % 3 == 1) {
            // 17 significant digits are enough to get the same double back. Where i divides by 7
            // the text has no decimal point, such as "1" for i = 7, and is read as an integer; the
            // checks below still hold, since 1 and 1.0 compare equal as QVariants and print alike.
            json += QByteArray::number(i / 7.0, 'g', 17);
            expected << i / 7.0;
        } else {
            json += "\"s" + QByteArray::number(i) + "\"";
            expected << QStringLiteral("s%1").arg(i);
        }
    }
    json += "]}";
    const std::shared_ptr<DictNode> root = parse(json, overridden("tuple"));
    QVERIFY(root);
    const DictNode *node = findNode(root.get(), QStringLiteral("mixed"));
    QVERIFY(node);
    QCOMPARE(node->typeLabel, QStringLiteral("tuple[2500]"));
    QCOMPARE(node->totalCount, 2500);
    QVERIFY(node->truncated);
    // The node holds the first 1000 values, while typeLabel and totalCount give the full 2500.
    QCOMPARE(node->values, expected.mid(0, 1000));

    // The full text is fetched through the node's handle, because node->values ends at 1000.
    const QString full = client->fullValueText(node->handle);
    QVERIFY(full.startsWith(QLatin1Char('[')) && full.endsWith(QLatin1Char(']')));
    // Splitting works because none of the generated values contains a comma; a new kind of value
    // must keep to that, or the number of pieces no longer matches.
    const QStringList pieces = full.mid(1, full.size() - 2).split(QStringLiteral(", "));
    QCOMPARE(pieces.size(), 2500);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(pieces.at(i), expected.at(i).toString());
}

// The rows take in small and large exponents, whole numbers and both ends of the double range,
// where notations tend to differ between plain digits and an exponent.
void TestOpenFormatsJson::realNotationMatchesTheDetailPanel_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("0.1") << 0.1;
    QTest::newRow("one third") << 1.0 / 3.0;
    QTest::newRow("1e5") << 1e5;
    QTest::newRow("123456") << 123456.0;
    QTest::newRow("1e21") << 1e21;
    QTest::newRow("large whole number") << 12345678901234567890.0;
    QTest::newRow("1e-5") << 1e-5;
    QTest::newRow("negative") << -2.5e-7;
    QTest::newRow("smallest subnormal") << 5e-324;
    QTest::newRow("largest") << std::numeric_limits<double>::max();
}

// Takes the text that QVariant gives a double as the reference and expects the adapter's full text
// and summary to use the same one. For 0.1 the file holds 1.00000000000000006e-01 and both must
// read "[0.1, 0]". The second entry, 0, makes the array a tuple of two, so that the brackets
// appear.
void TestOpenFormatsJson::realNotationMatchesTheDetailPanel()
{
    QFETCH(double, value);
    // The exponent keeps whole numbers such as 1e5 reals.
    const QByteArray json = "{\"v\": [" + QByteArray::number(value, 'e', 17) + ", 0]}";
    const std::shared_ptr<DictNode> root = parse(json, overridden("tuple"));
    QVERIFY(root);
    const DictNode *node = findNode(root.get(), QStringLiteral("v"));
    QVERIFY(node);
    // QCOMPARE lets doubles differ by a tiny relative amount; the text comparisons below are the
    // stricter check.
    QCOMPARE(node->values.value(0).toDouble(), value);
    const QString expected = QVariant(value).toString();
    QCOMPARE(client->fullValueText(node->handle), QStringLiteral("[%1, 0]").arg(expected));
    QCOMPARE(node->valueSummary, QStringLiteral("[%1, 0]").arg(expected));
}

// Summaries have to stay under 200 characters for a dict with thousands of keys, for one text of
// 100000 characters and for a tuple that holds such a text.
void TestOpenFormatsJson::summariesStayShort()
{
    const QByteArray longText(100000, 'x');
    QByteArray manyKeys = "{";
    for (int i = 0; i < 5000; ++i)
        manyKeys += "\"key" + QByteArray::number(i) + "\": " + QByteArray::number(i) + ",";
    // Each key in the loop ends with a comma, so this part must follow to keep the JSON valid.
    manyKeys += "\"text\": \"" + longText + "\", \"list\": [\"" + longText + "\", 1]}";
    const std::shared_ptr<DictNode> root = parse(manyKeys, overridden("tuple"));
    QVERIFY(root);
    // The message is cut to 300 characters, since a failure here means that the summary may be
    // huge.
    QVERIFY2(root->valueSummary.size() < 200, qPrintable(root->valueSummary.left(300)));
    QVERIFY(root->valueSummary.startsWith(QStringLiteral("{key0, key1, ")));
    const DictNode *text = findNode(root.get(), QStringLiteral("text"));
    const DictNode *list = findNode(root.get(), QStringLiteral("list"));
    QVERIFY(text && list);
    QVERIFY(text->valueSummary.size() < 200);
    QVERIFY(list->valueSummary.size() < 200);
    // The value itself is complete.
    QCOMPARE(text->values.value(0).toString().size(), longText.size());
}

// Uses the default options, under which each array becomes a dict with an index child; tuple mode
// would refuse arrays within arrays.
void TestOpenFormatsJson::nestingWithinTheLimit()
{
    constexpr int kDepth = 1000;
    const QByteArray json
        = "{\"a\":" + QByteArray(kDepth, '[') + "7" + QByteArray(kDepth, ']') + "}";
    QString error;
    const std::shared_ptr<DictNode> root = parse(json, JsonImportOptions(), &error);
    QVERIFY2(root, qPrintable(error));
    const DictNode *node = root->children.front().get();
    // Starts at the outermost array and goes down one bracket a step, so after 1000 steps node is
    // the 7. Its path is the key "a" followed by 1000 indexes, hence kDepth + 1.
    for (int level = 0; level < kDepth; ++level) {
        QCOMPARE(int(node->children.size()), 1);
        node = node->children.front().get();
    }
    QCOMPARE(node->values, QVariantList{qint64(7)});
    QCOMPARE(node->path().size(), kDepth + 1);
}

void TestOpenFormatsJson::tupleBeyondTheParserCount()
{
    // The JSON parser counts the entries of an array only up to 2^24 - 1.
    constexpr int kCount = 1 << 24;
    // 16777215 times "0," and a final 1 make 16777216 entries, one more than that count can hold.
    // A length taken from the parser's count would therefore not match the label and the total
    // below.
    const QByteArray json = "{\"t\": [" + QByteArray("0,").repeated(kCount - 1) + "1]}";
    QString error;
    const std::shared_ptr<DictNode> root = parse(json, overridden("tuple"), &error);
    QVERIFY2(root, qPrintable(error));
    const DictNode *node = findNode(root.get(), QStringLiteral("t"));
    QVERIFY(node);
    QCOMPARE(node->typeLabel, QStringLiteral("tuple[%1]").arg(kCount));
    QCOMPARE(node->totalCount, kCount);
    QVERIFY(node->truncated);
}

void TestOpenFormatsJson::badInput_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("errorPart");

    // The fault is on the second line, so the position has to count line breaks; the column itself
    // is left open.
    QTest::newRow("missing value") << QByteArray("{\"a\": 1,\n  \"b\": }") << "line 2, column";
    QTest::newRow("truncated") << QByteArray("{\"a\": [1, 2") << "Invalid JSON";
    QTest::newRow("trailing garbage") << QByteArray("{\"a\": 1} x") << "Invalid JSON";
    // Lines and columns count from 1: in the second line the quote before the c is column 7, the c
    // is column 8 and the byte FF is column 9.
    QTest::newRow("invalid UTF-8")
        << QByteArray("{\n\"ab\": \"c\xFF\xFE\"}") << "not valid UTF-8 at line 2, column 9";
    QTest::newRow("empty file") << QByteArray() << "empty";
    QTest::newRow("top level array") << QByteArray("[1, 2]") << "must be an object";
    // The brackets are all closed, so the depth is the only reason to refuse this one.
    // nestingWithinTheLimit() covers a depth that must still be read.
    QTest::newRow("nesting too deep")
        << QByteArray(2000, '[').prepend("{\"a\":") + QByteArray(2000, ']') + "}"
        << "nesting deeper than";
    // Refused for the missing brackets first; finding where must not follow it all the way down.
    QTest::newRow("unclosed nesting beyond the limit")
        << QByteArray(1025, '[').prepend("{\"a\":") << "Invalid JSON";
    // The length is given because the data contains zero bytes; without it the array would end
    // after the first 8 bytes.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0", 11) << "Invalid JSON";
}

void TestOpenFormatsJson::badInput()
{
    QFETCH(QByteArray, json);
    QString error;
    QVERIFY(!parse(json, JsonImportOptions(), &error));
    QFETCH(QString, errorPart);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
    // The reader stays usable after a failure.
    QVERIFY(parse(QByteArray(R"({"ok": 1})"), JsonImportOptions()));
}

// Both rows must give the same results. Their names tell which way of holding the texts each size
// is for, while the test sees only the values, so a change of the size at which the reader
// switches must keep the rows on either side of it.
void TestOpenFormatsJson::textsOfALargeFile_data()
{
    QTest::addColumn<int>("filler"); // bytes of one long text
    QTest::newRow("small file: texts in the parser") << 100;
    QTest::newRow("large file: texts copied out of the parser, which is released") << (5 << 20);
}

void TestOpenFormatsJson::textsOfALargeFile()
{
    QFETCH(int, filler);
    // The short texts come after the filler and include non-ASCII letters, an empty key with an
    // empty value, a tuple and a nested dict, so that each way to a text is read in both sizes.
    const QByteArray json = "{\"filler\": \"" + QByteArray(filler, 'x')
        + "\", \"k\xC3\xA4y\": \"v\xC3\xA9lue\", \"\": \"\", \"list\": [\"a\", \"bc\", 3], "
          "\"nested\": {\"inner\": \"deep text\"}}";
    // Twice, since the second parse finds the reader's parser as the first one left it.
    for (int round = 0; round < 2; ++round) {
        // The tree of the first round is released at the end of the loop body, before the second
        // parse begins.
        const std::shared_ptr<DictNode> root = parse(json, overridden("tuple"));
        QVERIFY(root);
        QCOMPARE(root->children.size(), std::size_t(5));
        const DictNode &text = *root->children[1];
        QCOMPARE(text.label, QStringLiteral("k\u00E4y"));
        QCOMPARE(text.values, QVariantList{QStringLiteral("v\u00E9lue")});
        // An empty key is valid JSON and must come through as a child with its own path segment.
        const DictNode &empty = *root->children[2];
        QCOMPARE(empty.label, QString(""));
        QCOMPARE(empty.path().value(0).key, QString(""));
        QCOMPARE(empty.values, QVariantList{QString("")});
        const DictNode &list = *root->children[3];
        QCOMPARE(list.values, (QVariantList{QStringLiteral("a"), QStringLiteral("bc"), qint64(3)}));
        QCOMPARE(client->fullValueText(list.handle), QStringLiteral("[a, bc, 3]"));
        QCOMPARE(root->children[4]->children.at(0)->valueSummary, QStringLiteral("deep text"));
        // The full text of this single value has two characters more than the value, so 102 for
        // the filler of 100.
        QCOMPARE(client->fullValueText(root->children[0]->handle).size(), filler + 2);
    }
    // A file of ordinary size must still be readable after the last large one.
    QVERIFY(client->parseFile(samplePath("plate_results.json")));
}

// The cut points are shares of the sample's size, so editing plate_results.json moves them,
// perhaps out of the array or string that the row is named after.
void TestOpenFormatsJson::truncatedAfterALongerFile_data()
{
    QTest::addColumn<double>("fraction"); // of the sample that is kept
    QTest::newRow("cut inside an array") << 0.95;
    QTest::newRow("cut inside the last array") << 0.9492;
    QTest::newRow("cut inside a string") << 0.6;
    QTest::newRow("cut after the first key") << 0.02;
}

void TestOpenFormatsJson::truncatedAfterALongerFile()
{
    // The reader keeps its input buffer from file to file; what lies past the end of a shorter
    // file must not be read as part of it, whatever the longer file before it held.
    QFETCH(double, fraction);
    const QByteArray whole = readFile(samplePath("plate_results.json"));
    QVERIFY(!whole.isEmpty());
    const QString path = writeFile(
        QDir(dir.path()), QStringLiteral("cut.json"), whole.left(int(whole.size() * fraction)));
    // A client that has read nothing yet supplies the reference message for the cut file.
    HalconAdapterClient fresh(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QString freshError;
    QVERIFY(!fresh.parseFile(path, &freshError));
    QVERIFY2(freshError.startsWith(QLatin1String("Invalid JSON")), qPrintable(freshError));
    // Must come right before the cut file: the sample's remaining bytes are just what would
    // complete the shorter text if the reader went past its end.
    QVERIFY(client->parseFile(samplePath("plate_results.json")));
    QString error;
    QVERIFY(!client->parseFile(path, &error));
    // Compares the whole message, so a position or detail that depended on the earlier file would
    // show as a difference.
    QCOMPARE(error, freshError);
}

void TestOpenFormatsJson::foreignFormatsAreRefused_data()
{
    QTest::addColumn<QString>("name");
    // Selects the client call in foreignFormatsAreRefused(): 0 is parseFile, 1 parseObjectFile, 2
    // parseDlModelFile and 3 parseObjectModel3dFile.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("hdict") << "a.hdict" << 0 << "can only be read with HALCON";
    QTest::newRow("hobj") << "a.hobj" << 1 << "can only be read with HALCON";
    QTest::newRow("ima") << "a.ima" << 1 << "can only be read with HALCON";
    QTest::newRow("hdl") << "a.hdl" << 2 << "can only be read with HALCON";
    QTest::newRow("txt as a deep-learning model")
        << "a.txt" << 2 << ".txt files are not read as deep-learning models";
    QTest::newRow("om3") << "a.om3" << 3 << "can only be read with HALCON";
    QTest::newRow("txt as a 3D model")
        << "a.txt" << 3 << ".txt files are not read as 3D object models";
    // parseFile reads .json, so the refusal has to depend on the call as well as on the file's
    // extension.
    QTest::newRow("json as an object file")
        << "a.json" << 1 << ".json files are not read as objects";
    // An empty name stands for a path at which no file is written.
    QTest::newRow("missing file") << "" << 0 << "No such file or directory";
}

void TestOpenFormatsJson::foreignFormatsAreRefused()
{
    QFETCH(QString, name);
    QFETCH(int, operation);
    // Files that do exist hold valid JSON whatever their extension, so a refusal cannot come from
    // their content.
    const QString path = name.isEmpty()
        ? dir.filePath(QStringLiteral("absent.json"))
        : writeFile(QDir(dir.path()), name, QByteArray("{\"a\": 1}"));
    QString error;
    std::shared_ptr<DictNode> root;
    switch (operation) {
    case 0:
        root = client->parseFile(path, &error);
        break;
    case 1:
        root = client->parseObjectFile(path, &error);
        break;
    case 2:
        root = client->parseDlModelFile(path, &error);
        break;
    default:
        root = client->parseObjectModel3dFile(path, &error);
        break;
    }
    QVERIFY(!root);
    QFETCH(QString, errorPart);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

// Supplies a main() with a QCoreApplication, so the test needs no display. The .moc include has to
// stay below the class, because Q_OBJECT is used in a .cpp file and the generated code needs the
// full class definition.
QTEST_GUILESS_MAIN(TestOpenFormatsJson)
#include "tst_openformatsjson.moc"
