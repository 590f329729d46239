// The batched walk builds the same tree as the per-node walk: the open-format adapter with its
// batched calls, which lets several threads walk a node of many children, a copy of it without
// the record buffers that allow that, and a copy without the child records with values either,
// against a copy of it without any batched call, over the sample files and over JSON written to
// reach every text the records generate. The child records with values report what the child
// records and the value records report.
#include "FileKinds.h"
#include "HalconAdapterClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>

namespace {

using Parse
    = std::function<std::shared_ptr<DictNode>(HalconAdapterClient &, const QString &, QString *)>;

// The first difference between two subtrees as text, or an empty text when they are equal.
QString difference(const DictNode &a, const DictNode &b, const QString &where)
{
    // Puts the place in the tree before the field, as in "(root)/keys: kind differs".
    const auto differs = [&](const char *field) {
        return QStringLiteral("%1: %2 differs").arg(where, QLatin1String(field));
    };
    if (a.label != b.label)
        return differs("label");
    if (a.kind != b.kind)
        return differs("kind");
    if (a.path() != b.path())
        return differs("path");
    if (a.typeLabel != b.typeLabel)
        return differs("typeLabel");
    if (a.valueSummary != b.valueSummary)
        return differs("valueSummary");
    // Equal lists also have equal lengths, so the loop below can index both with one counter.
    if (a.values != b.values)
        return differs("values");
    for (qsizetype i = 0; i < a.values.size(); ++i) {
        // Variants of different number types can compare equal, as 1 and 1.0 do, so the types are
        // compared on their own. Without this, a walk that turned integers into reals would pass.
        if (a.values.at(i).metaType() != b.values.at(i).metaType())
            return differs("value type");
    }
    if (a.totalCount != b.totalCount || a.truncated != b.truncated)
        return differs("totalCount or truncated");
    if (a.objectClass() != b.objectClass() || a.isImage() != b.isImage()
        || a.objectCount() != b.objectCount())
        return differs("object fields");
    if (a.detailLines() != b.detailLines() || a.detailEntryCount() != b.detailEntryCount())
        return differs("detail lines");
    // Has to come before the loops over the children, which index both lists by the size of the
    // first.
    if (a.children.size() != b.children.size())
        return differs("child count");
    if (a.depth != b.depth)
        return differs("depth");
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        // Each child knows its place below its parent, which finds its row.
        for (const DictNode *parent : {&a, &b}) {
            // Both trees are checked, since a wrong parent pointer or row in either is an error
            // even if the other tree has the same one.
            const DictNode &child = *parent->children[i];
            if (child.parent != parent || child.indexInParent != qint32(i))
                return differs("place of a child");
        }
        // Goes down depth first and adds the child's label to the place, so the text names the way
        // from the root to the differing node.
        const QString below = difference(
            *a.children[i], *b.children[i], where + QLatin1Char('/') + a.children[i]->label);
        if (!below.isEmpty())
            return below;
    }
    return QString();
}

// Counts the node itself and everything below it, so a leaf gives 1. compareWalks() uses it to
// make sure that the trees compared are not almost empty.
qsizetype nodeCount(const DictNode &node)
{
    qsizetype count = 1;
    for (const auto &child : node.children)
        count += nodeCount(*child);
    return count;
}

QString fromUtf8Record(const char *text, std::int32_t length)
{
    // The length is in bytes, not characters: "ä" has length 2. Passing it keeps a zero byte
    // inside the text from ending it early. A null pointer gives a null QString, which compares
    // equal to an empty one.
    return text ? QString::fromUtf8(text, length) : QString();
}

// The open-format adapter's functions for one document, called directly.
class AdapterFunctions
{
public:
    // RTLD_NOW binds all symbols at once, so an unresolved one fails here and not in the middle of
    // a test. After a failure the pointers stay null and isOpen() reports it.
    AdapterFunctions() : library(dlopen(VEXADICT_OPENFORMATS_ADAPTER, RTLD_NOW))
    {
        if (!library)
            return;
        // The function types come from the declarations in the header, so a changed signature
        // reaches these pointers without an edit here. The name in quotes has to match the
        // exported symbol.
        create = resolve<decltype(&vx_reader_create)>("vx_reader_create");
        destroy = resolve<decltype(&vx_reader_destroy)>("vx_reader_destroy");
        parse = resolve<decltype(&vx_reader_parse_file)>("vx_reader_parse_file");
        childCount = resolve<decltype(&vx_node_child_count)>("vx_node_child_count");
        childAt = resolve<decltype(&vx_node_child_at)>("vx_node_child_at");
        label = resolve<decltype(&vx_node_label)>("vx_node_label");
        typeLabel = resolve<decltype(&vx_node_type_label)>("vx_node_type_label");
        valueSummary = resolve<decltype(&vx_node_value_summary)>("vx_node_value_summary");
        valueCount = resolve<decltype(&vx_node_value_count)>("vx_node_value_count");
        valueStringAt = resolve<decltype(&vx_node_value_string_at)>("vx_node_value_string_at");
        childRecords = resolve<decltype(&vx_node_child_records)>("vx_node_child_records");
        childValueRecords
            = resolve<decltype(&vx_node_child_value_records)>("vx_node_child_value_records");
        valueRecords = resolve<decltype(&vx_node_value_records)>("vx_node_value_records");
        // Without the create function there is no reader, and isOpen() then returns false.
        if (create)
            reader = create();
    }
    ~AdapterFunctions()
    {
        // The reader goes first, because the code that destroys it lies in the library that
        // dlclose() may unload.
        if (reader)
            destroy(reader);
        if (library)
            dlclose(library);
    }
    // A copy would destroy the same reader and close the same library a second time.
    AdapterFunctions(const AdapterFunctions &) = delete;
    AdapterFunctions &operator=(const AdapterFunctions &) = delete;

    bool isOpen() const
    {
        // Tests check this before the first call, since they use the pointers without further
        // checks. The reader stands for create as well, being set only through it.
        return reader && parse && childCount && childAt && label && typeLabel && valueSummary
            && valueCount && valueStringAt && childRecords && childValueRecords && valueRecords;
    }

    // Public, so that the tests can call the adapter's functions directly. The defaults matter:
    // the constructor returns early when the library does not open.
    void *library = nullptr;
    void *reader = nullptr;
    decltype(&vx_reader_create) create = nullptr;
    decltype(&vx_reader_destroy) destroy = nullptr;
    decltype(&vx_reader_parse_file) parse = nullptr;
    decltype(&vx_node_child_count) childCount = nullptr;
    decltype(&vx_node_child_at) childAt = nullptr;
    decltype(&vx_node_label) label = nullptr;
    decltype(&vx_node_type_label) typeLabel = nullptr;
    decltype(&vx_node_value_summary) valueSummary = nullptr;
    decltype(&vx_node_value_count) valueCount = nullptr;
    decltype(&vx_node_value_string_at) valueStringAt = nullptr;
    decltype(&vx_node_child_records) childRecords = nullptr;
    decltype(&vx_node_child_value_records) childValueRecords = nullptr;
    decltype(&vx_node_value_records) valueRecords = nullptr;

private:
    template <typename Function> Function resolve(const char *name)
    {
        // dlsym() gives a null pointer for a name the library does not export; nothing is reported
        // here, and isOpen() finds the gap later.
        return reinterpret_cast<Function>(dlsym(library, name));
    }
};

} // namespace

// Works on two levels. sampleFiles() and generatedJson() compare whole trees built through
// HalconAdapterClient, while zerosInRecords() and valuesInRecords() call the adapter's functions
// themselves and compare the raw records with the per-node answers.
class TestBatchedWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sampleFiles_data();
    void sampleFiles();
    void generatedJson_data();
    void generatedJson();
    void zerosInRecords_data();
    void zerosInRecords();
    void valuesInRecords_data();
    void valuesInRecords();

private:
    void compareWalks(const QString &path, const Parse &parse, qsizetype minimumNodes);
    // Writes json to name in the test's folder; returns its path, or an empty text on failure.
    QString writeJson(const QString &name, const QByteArray &json) const;

    // Holds the JSON files the tests write and is deleted with the test object. Rows of one test
    // reuse one file name, each overwriting the file of the row before.
    QTemporaryDir m_dir;
};

void TestBatchedWalk::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Builds the reference tree once with the adapter that has no batched calls, then compares the
// tree of each of the three others with it. A failed QVERIFY leaves only this function, so callers
// make it their last step. The parse function is passed in because the tests read their files by
// different calls.
void TestBatchedWalk::compareWalks(const QString &path, const Parse &parse, qsizetype minimumNodes)
{
    HalconAdapterClient perNode(QStringLiteral(VEXADICT_UNBATCHED_ADAPTER));
    QVERIFY(perNode.isLoaded());
    QString perNodeError;
    const std::shared_ptr<DictNode> b = parse(perNode, path, &perNodeError);
    QVERIFY2(b, qPrintable(perNodeError));
    // The three adapters offer fewer and fewer batched calls, so the client has to take a
    // different way through the walk for each of them and still end at the same tree.
    for (const char *library : {VEXADICT_OPENFORMATS_ADAPTER,
             VEXADICT_WITHOUT_RECORD_BUFFERS_ADAPTER, VEXADICT_WITHOUT_VALUE_RECORDS_ADAPTER}) {
        HalconAdapterClient batched{QString::fromUtf8(library)};
        QVERIFY(batched.isLoaded());
        QString batchedError;
        const std::shared_ptr<DictNode> a = parse(batched, path, &batchedError);
        QVERIFY2(a, qPrintable(batchedError));
        // Two trees that are both nearly empty would compare equal, so a least size is asked for
        // before the comparison.
        QVERIFY(nodeCount(*a) >= minimumNodes);
        const QString firstDifference = difference(*a, *b, QStringLiteral("(root)"));
        // Names the adapter along with the difference, since the same file runs through three of
        // them.
        QVERIFY2(firstDifference.isEmpty(),
            qPrintable(QStringLiteral("%1 (%2)").arg(firstDifference, QString::fromUtf8(library))));
    }
}

void TestBatchedWalk::sampleFiles_data()
{
    QTest::addColumn<QString>("file");
    const QDir samples(QStringLiteral(VEXADICT_SAMPLES_DIR));
    // Sorted by name, so the rows come in the same order on every run.
    const QStringList files = samples.entryList(QDir::Files, QDir::Name);
    // A wrong samples folder would give an empty list and a test without rows; this makes it fail
    // instead.
    QVERIFY(files.size() >= 10);
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << samples.filePath(file);
}

void TestBatchedWalk::sampleFiles()
{
    QFETCH(QString, file);
    // JSON samples are expected to have at least 10 nodes, other kinds only 2, that is, a root and
    // something below it.
    const bool json = file.endsWith(QLatin1String(".json"));
    compareWalks(
        file,
        [](HalconAdapterClient &client, const QString &path, QString *error) {
            // Each file as the window reads it, by the call its suffix asks for.
            return parseFileOfKind(client, path, JsonImportOptions(), error);
        },
        json ? 10 : 2);
}

void TestBatchedWalk::generatedJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("arrayMode");

    // 44 emoji of 4 bytes and 86 letters of 2 bytes give 348 bytes, 174 UTF-16 units and 130 code
    // points. A summary limit of 120 counted in the wrong unit would therefore cut at another
    // place.
    QByteArray longText = "\"";
    for (int i = 0; i < 130; ++i)
        longText += i % 3 ? "\xC3\xA4" : "\xF0\x9F\x98\x80"; // ä and an emoji, 130 code points
    longText += "\"";
    // 40 keys from "kü0" to "kü39". The names alone take 10 × 3 + 30 × 4 = 150 characters, too
    // many for a summary of 120 that lists keys.
    QByteArray manyKeys = "{";
    for (int i = 0; i < 40; ++i)
        manyKeys += (i ? ", \"k\xC3\xBC" : "\"k\xC3\xBC") + QByteArray::number(i) + "\": 1";
    manyKeys += "}";
    // Steps of 0.25 make every fourth number a whole one, written without a decimal point, so
    // integers and reals alternate in one long list. The second list holds 1300 small dictionaries
    // instead of numbers.
    QByteArray wide = "{\"wide\": [";
    for (int i = 0; i < 1500; ++i)
        wide += (i ? ", " : "") + QByteArray::number(i * 0.25);
    wide += "], \"children\": [";
    for (int i = 0; i < 1300; ++i)
        wide += (i ? ", {\"i\": " : "{\"i\": ") + QByteArray::number(i) + "}";
    wide += "]}";

    const QByteArray scalars = "{\"int\": -42, \"real\": 0.1, \"big\": 18446744073709551615, "
                               "\"text\": \"t\xC3\xA9xt\", \"empty\": \"\", \"yes\": true, "
                               "\"no\": false, \"nothing\": null, \"zero\": \"a\\u0000b\", "
                               "\"long\": "
        + longText + ", \"keys\": " + manyKeys + "}";
    // Empty containers, a list of one, a list of mixed types and lists within lists, to be read in
    // both array modes.
    const QByteArray arrays = "{\"empty list\": [], \"empty dict\": {}, \"one\": [7], "
                              "\"mixed\": [1, 2.5, \"three\", true, null], \"nested\": [[1, 2], "
                              "{\"a\": [\"x\", \"y\"]}], \"long texts\": ["
        + longText + ", " + longText + "]}";
    // Zeros in keys, in values, in the keys a summary lists, and where an escape just fits the
    // 120 characters of a summary or does not.
    QByteArray zeroAtLimit = "\"";
    for (int i = 0; i < 114; ++i)
        zeroAtLimit += "x";
    // zeroAtLimit brings only the opening quote; each use adds its own ending and the closing
    // quote.
    const QByteArray zeros = "{\"a\\u0000b\": \"c\\u0000d\", \"\\u0000\": \"\\u0000\", "
                             "\"fits\": "
        + zeroAtLimit + "\\u0000\", \"cut\": " + zeroAtLimit + "x\\u0000\", \"keys\": "
        + "{\"k\\u0000\": 1, \"\\u0000k\": 2}, \"list\": [\"\\u0000\", 1, \"a\\u0000\"], "
          "\"dicts\": [{\"z\\u0000\": \"\\u0000\\u0000\"}]}";
    // Arrays and a dictionary of more children than one thread walks alone, with every kind of
    // child in them.
    QByteArray records = "{\"results\": [";
    for (int i = 0; i < 3000; ++i) {
        const QByteArray n = QByteArray::number(i);
        records += (i ? ", {\"id\": " : "{\"id\": ") + n + ", \"name\": \"part " + n
            + "\", \"ok\": " + (i % 3 ? "true" : "false") + ", \"score\": "
            + QByteArray::number(i * 0.37) + ", \"tags\": [\"a\", \"b" + QByteArray::number(i % 7)
            + "\"], \"at\": {\"x\": " + QByteArray::number(i % 50) + ", \"none\": null}, "
            + "\"empty\": {}, \"z\": \"a\\u0000" + n + "\", \"long\": " + longText + "}";
    }
    records += "], \"values\": [";
    // Only eleven different numbers, from 0 to 15 in steps of 1.5, so equal values recur
    // throughout the long list.
    for (int i = 0; i < 2000; ++i)
        records += (i ? ", " : "") + QByteArray::number(i % 11 * 1.5);
    records += "], \"keys\": {";
    // The dictionary counterpart of the long lists: 1500 keys, each with a list of one number.
    for (int i = 0; i < 1500; ++i)
        records += (i ? ", \"key " : "\"key ") + QByteArray::number(i) + "\": ["
            + QByteArray::number(i) + "]";
    records += "}}";
    // Each document is read twice, once with the adapter's own defaults and once with the array
    // mode set, which makes ten rows.
    for (const QString &mode : {QString(), QStringLiteral("tuple_if_possible")}) {
        const QString suffix = mode.isEmpty() ? QStringLiteral("default") : mode;
        QTest::newRow(qPrintable(QStringLiteral("records, %1").arg(suffix))) << records << mode;
        QTest::newRow(qPrintable(QStringLiteral("scalars, %1").arg(suffix))) << scalars << mode;
        QTest::newRow(qPrintable(QStringLiteral("arrays, %1").arg(suffix))) << arrays << mode;
        QTest::newRow(qPrintable(QStringLiteral("wide, %1").arg(suffix))) << wide << mode;
        QTest::newRow(qPrintable(QStringLiteral("zeros, %1").arg(suffix))) << zeros << mode;
    }
}

QString TestBatchedWalk::writeJson(const QString &name, const QByteArray &json) const
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // Comparing the size catches a short write, and flush() brings out errors, such as a full
    // disk, that would otherwise appear only when the file is closed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(json) != json.size()
        || !file.flush())
        return QString();
    return path;
}

void TestBatchedWalk::generatedJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, arrayMode);
    const QString path = writeJson(QStringLiteral("generated.json"), json);
    QVERIFY(!path.isEmpty());
    JsonImportOptions options;
    // An empty mode leaves the override off, so those rows test the adapter's defaults and not an
    // empty setting.
    options.overrideDefaults = !arrayMode.isEmpty();
    options.convertJsonArraysTo = arrayMode;
    compareWalks(
        path,
        [options](HalconAdapterClient &client, const QString &file, QString *error) {
            return client.parseFileWithOptions(file, options, error);
        },
        10);
}

void TestBatchedWalk::zerosInRecords_data()
{
    QTest::addColumn<QByteArray>("json");
    // In a raw string the escape stays six plain characters, so the QByteArray holds no zero byte
    // and is not cut short; the zero arises when the JSON is read.
    QTest::newRow("zero in a key") << QByteArray(R"({"a\u0000b": 1, "c": 2})");
    QTest::newRow("zero in a text value") << QByteArray(R"({"a": "x\u0000y", "b": "\u0000"})");
    QTest::newRow("zeros in a tuple") << QByteArray(R"({"t": ["\u0000", "a\u0000\u0000b"]})");
    QTest::newRow("zero in the keys a summary lists")
        << QByteArray(R"({"d": {"k\u0000": 1, "\u0000": 2}})");
}

// A document whose texts hold zeros is reported by the batched calls too, with the zeros
// written as the per-node texts write them.
void TestBatchedWalk::zerosInRecords()
{
    QFETCH(QByteArray, json);
    const QString path = writeJson(QStringLiteral("zeros.json"), json);
    QVERIFY(!path.isEmpty());
    AdapterFunctions adapter;
    QVERIFY(adapter.isOpen());
    // Kept in a variable, so the pointer given to parse stays valid after that call.
    const std::wstring name = path.toStdWString();
    void *root = adapter.parse(adapter.reader, name.c_str());
    QVERIFY(root);
    // A stack of nodes still to visit. The root's own texts are not compared, because records
    // describe children.
    QList<void *> pending{root};
    while (!pending.isEmpty()) {
        void *node = pending.takeLast();
        const std::int32_t count = adapter.childCount(node);
        // At least one element, so that data() is a real pointer even for a node without children.
        std::vector<VxNodeRecord> records(std::size_t(qMax(count, 1)));
        // The call returns how many records it wrote. For a leaf the count is 0 and the answer has
        // to be 0 as well.
        QCOMPARE(adapter.childRecords(node, 0, count, records.data()), count);
        for (std::int32_t i = 0; i < count; ++i) {
            const VxNodeRecord &record = records[std::size_t(i)];
            void *child = adapter.childAt(node, i);
            // Both ways have to lead to the very same node, not just to an equal one.
            QCOMPARE(record.handle, child);
            // The per-node label ends at its first zero. A record holding a raw zero would come
            // out longer and differ, so this also proves that zeros are written out in the record.
            QCOMPARE(fromUtf8Record(record.label, record.labelLength),
                QString::fromWCharArray(adapter.label(child)));
            QCOMPARE(fromUtf8Record(record.typeLabel, record.typeLabelLength),
                QString::fromWCharArray(adapter.typeLabel(child)));
            QCOMPARE(fromUtf8Record(record.valueSummary, record.valueSummaryLength),
                QString::fromWCharArray(adapter.valueSummary(child)));
            pending.append(child);
        }
        // The value records are asked after the child records, whose texts they may reuse.
        for (std::int32_t i = 0; i < count; ++i) {
            void *child = records[std::size_t(i)].handle;
            const std::int32_t values = adapter.valueCount(child);
            std::vector<VxValueRecord> valueRecords(std::size_t(qMax(values, 1)));
            QCOMPARE(adapter.valueRecords(child, 0, values, valueRecords.data()), values);
            for (std::int32_t v = 0; v < values; ++v) {
                const VxValueRecord &value = valueRecords[std::size_t(v)];
                // Only string values carry a text to compare here; numbers and flags are checked
                // by valuesInRecords().
                if (value.type != qint32(VxValueType::String))
                    continue;
                QCOMPARE(fromUtf8Record(value.text, value.textLength),
                    QString::fromWCharArray(adapter.valueStringAt(child, v)));
            }
        }
    }
}

void TestBatchedWalk::valuesInRecords_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("numbers and flags")
        << QByteArray(R"({"i": -7, "r": 2.5, "big": 18446744073709551615, "t": true, "n": null})");
    QTest::newRow("texts") << QByteArray(R"({"a": "x", "empty": "", "u": "\u00e4\u00df"})");
    QTest::newRow("zeros in texts")
        << QByteArray(R"({"a": "x\u0000y", "b": "\u0000", "c\u0000": "c"})");
    // 130 characters exceed the 120 of a summary, and 118 + 6 for the escape make 124, so the
    // limit falls inside the escape. The value itself must still arrive whole.
    QTest::newRow("text longer than a summary") << QByteArray("{\"long\": \"" + QByteArray(130, 'x')
        + "\", \"z\": \"" + QByteArray(118, 'x') + "\\u0000\"}");
    // Children with no value, one value and several values side by side, as only those with
    // exactly one may report it in the record.
    QTest::newRow("tuples and containers")
        << QByteArray(R"({"t": [1, "two"], "one": [3], "none": [], "d": {"k": [{"x": 1}]}})");
}

// The child records with values report each child as the child records do, and the single
// value of a leaf as the value records do; other children report no value.
void TestBatchedWalk::valuesInRecords()
{
    QFETCH(QByteArray, json);
    const QString path = writeJson(QStringLiteral("values.json"), json);
    QVERIFY(!path.isEmpty());
    AdapterFunctions adapter;
    QVERIFY(adapter.isOpen());
    const std::wstring name = path.toStdWString();
    void *root = adapter.parse(adapter.reader, name.c_str());
    QVERIFY(root);
    // Counts the leaves whose value was really compared, so that a row cannot pass by taking the
    // branch without values throughout.
    int singleValues = 0;
    QList<void *> pending{root};
    while (!pending.isEmpty()) {
        void *node = pending.takeLast();
        const std::int32_t count = adapter.childCount(node);
        std::vector<VxNodeValueRecord> withValues(std::size_t(qMax(count, 1)));
        QCOMPARE(adapter.childValueRecords(node, 0, count, withValues.data()), count);
        // Each record is compared with the other calls' answers after the next call, so the
        // texts are copied first.
        struct Taken
        {
            // Copied for its numbers and handle. The text pointers in it may be out of date after
            // the next call, so later code tests at most whether one is null and reads the copied
            // texts instead.
            VxNodeValueRecord record;
            QString label, typeLabel, valueSummary, valueText;
        };
        std::vector<Taken> taken;
        for (const VxNodeValueRecord &record : withValues) {
            // For a node without children the vector still has its one spare element, which was
            // never filled; this stops before it is taken.
            if (taken.size() == std::size_t(count))
                break;
            taken.push_back({record, fromUtf8Record(record.node.label, record.node.labelLength),
                fromUtf8Record(record.node.typeLabel, record.node.typeLabelLength),
                fromUtf8Record(record.node.valueSummary, record.node.valueSummaryLength),
                fromUtf8Record(record.value.text, record.value.textLength)});
        }
        std::vector<VxNodeRecord> records(std::size_t(qMax(count, 1)));
        // Asked only after the texts above were copied, since this call may reuse the memory they
        // lay in.
        QCOMPARE(adapter.childRecords(node, 0, count, records.data()), count);
        for (std::int32_t i = 0; i < count; ++i) {
            const Taken &mine = taken[std::size_t(i)];
            const VxNodeRecord &node = mine.record.node;
            const VxNodeRecord &plain = records[std::size_t(i)];
            // From here to the end of the loop, each field of the node part has to equal the plain
            // child record. No other adapter call comes between, so the texts of the plain records
            // are still valid.
            QCOMPARE(node.handle, plain.handle);
            QCOMPARE(mine.label, fromUtf8Record(plain.label, plain.labelLength));
            QCOMPARE(mine.typeLabel, fromUtf8Record(plain.typeLabel, plain.typeLabelLength));
            QCOMPARE(
                mine.valueSummary, fromUtf8Record(plain.valueSummary, plain.valueSummaryLength));
            QCOMPARE(node.kind, plain.kind);
            QCOMPARE(node.segmentKind, plain.segmentKind);
            QCOMPARE(node.pathIndex, plain.pathIndex);
            QCOMPARE(node.childCount, plain.childCount);
            QCOMPARE(node.valueCount, plain.valueCount);
            QCOMPARE(node.totalCount, plain.totalCount);
            QCOMPARE(node.truncated, plain.truncated);
        }
        for (std::int32_t i = 0; i < count; ++i) {
            const Taken &mine = taken[std::size_t(i)];
            const VxValueRecord &value = mine.record.value;
            void *child = mine.record.node.handle;
            pending.append(child);
            // Type -1 marks a record without a value. The other fields have to be zero or null
            // too, so nothing left over from another child shows through.
            if (mine.record.node.valueCount != 1) {
                QCOMPARE(value.type, -1);
                QCOMPARE(value.textLength, 0);
                QVERIFY(!value.text);
                QCOMPARE(value.intValue, 0);
                QCOMPARE(value.realValue, 0.0);
                continue;
            }
            ++singleValues;
            // Zeroed first, so that a field the call does not fill has a known value in the
            // comparison.
            VxValueRecord plain{};
            QCOMPARE(adapter.valueRecords(child, 0, 1, &plain), 1);
            QCOMPARE(value.type, plain.type);
            QCOMPARE(value.intValue, plain.intValue);
            QCOMPARE(value.realValue, plain.realValue);
            QCOMPARE(mine.valueText, fromUtf8Record(plain.text, plain.textLength));
            // A third source for texts: the per-node call has to give the same string as both
            // kinds of record.
            if (value.type == qint32(VxValueType::String))
                QCOMPARE(mine.valueText, QString::fromWCharArray(adapter.valueStringAt(child, 0)));
        }
    }
    // Each row's document has at least two children with a single value; fewer means that the
    // value branch was hardly tested.
    QVERIFY(singleValues >= 2);
}

QTEST_GUILESS_MAIN(TestBatchedWalk)

#include "tst_batchedwalk.moc"
