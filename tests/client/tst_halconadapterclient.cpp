// Binding, parsing and the tree walk of HalconAdapterClient, observed through the fixture
// adapter's call record.
#include "FixtureControl.h"
#include "HalconAdapterClient.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

using Parse
    = std::function<std::shared_ptr<DictNode>(HalconAdapterClient &, const QString &, QString *)>;

QJsonObject object(std::initializer_list<QPair<QString, QJsonValue>> entries)
{
    QJsonObject result;
    for (const auto &entry : entries)
        result.insert(entry.first, entry.second);
    return result;
}

// The deepest node of a chain, without recursion.
const DictNode *deepest(const DictNode *node, int *depth)
{
    *depth = 0;
    // Follows the first child alone, so the result is the deepest node only where no node has
    // siblings. The count is of steps, not nodes: a node without children gives 0.
    while (!node->children.empty()) {
        node = node->children.front().get();
        ++*depth;
    }
    return node;
}

} // namespace

// Tests the client against a fixture library that builds its nodes from a JSON description and
// records the calls it gets. A test writes such a description, parses it through a client and
// compares the nodes, the record or both. In the record, r1 is a reader and #0 the root node of a
// document. m_fixture works on the same library as the clients, so what it sets applies to their
// calls, and what they call shows in its record.
class TestHalconAdapterClient : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each row of data. Some tests make reader
    // creation fail or texts null and do not undo it; the reset here is what keeps that out of the
    // next one.
    void init();
    void unloadedClient_data();
    void unloadedClient();
    void readerThatCannotBeCreated();
    void parseOperations_data();
    void parseOperations();
    void jsonParameters_data();
    void jsonParameters();
    void twoClientsHaveTwoReaders();
    void walkOrder();
    void kindCodes_data();
    void kindCodes();
    void paths();
    void pathEquality_data();
    void pathEquality();
    void nonPositiveCounts();
    void nullTexts();
    void adapterTexts_data();
    void adapterTexts();
    void recurringTextsShareStorage();
    void fullValueText();
    void deepDocument();
    void millionNodes();

private:
    QString writeFixture(const QString &name, const QJsonObject &document);

    QTemporaryDir m_dir;
    FixtureControl m_fixture;
};

void TestHalconAdapterClient::init()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_fixture.isOpen());
    m_fixture.reset();
}

// Returns the path of the written file. QVERIFY cannot be used in a function that returns a value,
// so a failed write ends the program. Tests reuse names such as doc.hdict in the one shared
// folder, so a file is good until the next call with its name.
QString TestHalconAdapterClient::writeFixture(const QString &name, const QJsonObject &document)
{
    const QString path = m_dir.filePath(name);
    if (!FixtureControl::writeFixture(path, document))
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

void TestHalconAdapterClient::unloadedClient_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("nothing.so"));
    QTest::newRow("not a library") << QStringLiteral(__FILE__);
    // The macro holds library paths separated by colons. Empty parts are skipped so that a stray
    // colon does not add a row with an empty path.
    const QStringList lacking
        = QStringLiteral(VEXADICT_FIXTURE_LACKING).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &library : lacking)
        QTest::newRow(qPrintable(QFileInfo(library).baseName())) << library;
}

void TestHalconAdapterClient::unloadedClient()
{
    QFETCH(QString, library);
    const QString path = writeFixture(
        QStringLiteral("doc.hdict"), object({{"label", "root"}, {"values", QJsonArray{1}}}));
    {
        HalconAdapterClient client(library);
        QVERIFY(!client.isLoaded());
        // Without a library the parse calls return null and leave the text as it is, so a caller
        // needs isLoaded() to tell this case from a refused parse, which replaces the text.
        QString error = QStringLiteral("untouched");
        JsonImportOptions options;
        options.overrideDefaults = true;
        QVERIFY(!client.parseFile(path, &error));
        QVERIFY(!client.parseFileWithOptions(path, options, &error));
        QVERIFY(!client.parseObjectFile(path, &error));
        QVERIFY(!client.parseDlModelFile(path, &error));
        QVERIFY(!client.parseObjectModel3dFile(path, &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(client.halconVersion(), QStringLiteral("unknown"));
        // Any address other than null serves as a handle here, since an unloaded client must
        // return before passing it on.
        int dummy = 0;
        QVERIFY(client.fullValueText(&dummy).isEmpty());
    }
    // A library that lacks a function never gets as far as creating a reader.
    FixtureControl partial(library);
    if (partial.isOpen())
        QCOMPARE(partial.callCount("vx_reader_create"), 0);
}

void TestHalconAdapterClient::readerThatCannotBeCreated()
{
    // Has to be set before the client exists, because the constructor creates the reader.
    m_fixture.setReaderCreateFails(true);
    const QString path = writeFixture(QStringLiteral("doc.hdict"), object({{"label", "root"}}));
    {
        HalconAdapterClient client(FixtureControl::libraryPath());
        QVERIFY(!client.isLoaded());
        QString error = QStringLiteral("untouched");
        QVERIFY(!client.parseFile(path, &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(client.halconVersion(), QStringLiteral("unknown"));
    }
    // Read after the client is gone: the one entry shows that a null reader is neither asked for
    // anything nor destroyed.
    QCOMPARE(m_fixture.calls(), QStringList{QStringLiteral("vx_reader_create -> null")});
}

void TestHalconAdapterClient::parseOperations_data()
{
    QTest::addColumn<Parse>("parse");
    QTest::addColumn<QString>("function");
    QTest::newRow("dictionary") << Parse([](HalconAdapterClient &c, const QString &p, QString *e) {
        return c.parseFile(p, e);
    }) << "vx_reader_parse_file";
    QTest::newRow("json, override off") << Parse(
        [](HalconAdapterClient &c, const QString &p, QString *e) {
            JsonImportOptions options;
            options.jsonValueTrue = QStringLiteral("yes"); // ignored without override
            return c.parseFileWithOptions(p, options, e);
        }) << "vx_reader_parse_file";
    QTest::newRow("objects") << Parse([](HalconAdapterClient &c, const QString &p, QString *e) {
        return c.parseObjectFile(p, e);
    }) << "vx_reader_parse_object_file";
    QTest::newRow("dl model") << Parse([](HalconAdapterClient &c, const QString &p, QString *e) {
        return c.parseDlModelFile(p, e);
    }) << "vx_reader_parse_dl_model_file";
    QTest::newRow("3d model") << Parse([](HalconAdapterClient &c, const QString &p, QString *e) {
        return c.parseObjectModel3dFile(p, e);
    }) << "vx_reader_parse_object_model_3d_file";
}

void TestHalconAdapterClient::parseOperations()
{
    QFETCH(Parse, parse);
    QFETCH(QString, function);
    // The space and the umlauts must reach the adapter unharmed; the record below repeats the path
    // as the adapter received it.
    const QString path = writeFixture(QStringLiteral("päth ü.hdict"),
        object({{"children", QJsonArray{object({{"label", "k"}})}}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    QVERIFY(client.isLoaded());
    m_fixture.reset();

    QString error = QStringLiteral("stale");
    const std::shared_ptr<DictNode> root = parse(client, path, &error);
    QVERIFY(root);
    // A successful parse does not clear the text, so callers must judge by the returned pointer
    // and not by an empty error.
    QCOMPARE(error, QStringLiteral("stale"));
    QCOMPARE(root->children.size(), std::size_t(1));
    QCOMPARE(m_fixture.calls(QStringLiteral("vx_reader_")),
        QStringList{function + " r1 " + path + " -> #0"});

    // A refused parse replaces the error text with the reader's last error...
    m_fixture.reset();
    m_fixture.refuse("parse", QStringLiteral("Wrong file type"));
    QVERIFY(!parse(client, path, &error));
    QCOMPARE(error, QStringLiteral("Wrong file type"));
    QCOMPARE(m_fixture.calls(QStringLiteral("vx_reader_")),
        (QStringList{function + " r1 " + path + " -> null", "vx_reader_last_error r1"}));

    // ...and without an error pointer it does not even ask for one.
    m_fixture.reset();
    m_fixture.refuse("parse", QStringLiteral("Wrong file type"));
    QVERIFY(!parse(client, path, nullptr));
    QCOMPARE(m_fixture.calls(), QStringList{function + " r1 " + path + " -> null"});
    QCOMPARE(m_fixture.faults(), 0);
}

void TestHalconAdapterClient::jsonParameters_data()
{
    // Each group in the expected text is {setting, type, text, integer, real}. Settings 0 to 3 are
    // true, false, null and arrays, and the type is 0 for text, 1 for an integer, 2 for a real.
    // The fields a type does not use stay null or 0: "2.5" for true gives {0,2,null,0,2.5}.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("expected");
    // The first three settings fall back to 1, 0 and HNULL when empty and so match the next row.
    // The arrays setting has no such fallback: its empty text is passed on.
    QTest::newRow("all empty") << QStringList{"", "", "", ""}
                               << R"({0,1,null,1,0} {1,1,null,0,0} {2,0,"HNULL",0,0} {3,0,"",0,0})";
    QTest::newRow("defaults") << QStringList{"1", "0", "HNULL",
        "dict"} << R"({0,1,null,1,0} {1,1,null,0,0} {2,0,"HNULL",0,0} {3,0,"dict",0,0})";
    // 1e3 is not written as an integer, so it goes over as the real 1000. "false" is no number and
    // stays text, while -7 becomes an integer even for the null setting.
    QTest::newRow("exponent is a real") << QStringList{"1e3", "false", "-7",
        "tuple"} << R"({0,2,null,0,1000} {1,0,"false",0,0} {2,1,null,-7,0} {3,0,"tuple",0,0})";
    // 9223372036854775807 is the largest signed 64-bit integer and must arrive digit for digit; a
    // detour through double would round it to 9223372036854775808. The 5 shows that numbers are
    // recognised for the first three settings but not for arrays.
    QTest::newRow("arrays setting stays text")
        << QStringList{"2.5", "9223372036854775807", "nil", "5"}
        << R"({0,2,null,0,2.5} {1,1,null,9223372036854775807,0} {2,0,"nil",0,0} {3,0,"5",0,0})";
}

void TestHalconAdapterClient::jsonParameters()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, expected);
    const QString path = writeFixture(QStringLiteral("doc.json"), object({{"label", "root"}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    JsonImportOptions options;
    options.overrideDefaults = true;
    options.jsonValueTrue = texts[0];
    options.jsonValueFalse = texts[1];
    options.jsonValueNull = texts[2];
    options.convertJsonArraysTo = texts[3];
    m_fixture.reset();
    QVERIFY(client.parseFileWithOptions(path, options, nullptr));
    QCOMPARE(m_fixture.calls(QStringLiteral("vx_reader_parse")),
        QStringList{"vx_reader_parse_file_with_options r1 " + path + " 4 " + expected + " -> #0"});
}

void TestHalconAdapterClient::twoClientsHaveTwoReaders()
{
    const QString first = writeFixture(QStringLiteral("a.hdict"),
        object({{"children",
            QJsonArray{object({
                {"label", "x"},
                {"values", QJsonArray{1, 2}},
                {"full", "[1, 2]"},
            })}}}));
    const QString second = writeFixture(QStringLiteral("b.hdict"), object({{"label", "b"}}));
    {
        HalconAdapterClient main(FixtureControl::libraryPath());
        HalconAdapterClient preview(FixtureControl::libraryPath());
        QCOMPARE(m_fixture.liveReaders(), 2);
        const std::shared_ptr<DictNode> document = main.parseFile(first, nullptr);
        QVERIFY(document);
        QVERIFY(preview.parseFile(second, nullptr));
        // The second client's parse leaves the first client's handles valid.
        QCOMPARE(main.fullValueText(document->children.front()->handle), QStringLiteral("[1, 2]"));
        QCOMPARE(main.halconVersion(), QString::fromLatin1(FixtureControl::kDefaultVersion));
    }
    // Locals go in reverse order, so preview's r2 is destroyed before main's r1. Both roots are
    // #0, so a node number means something only together with the parse it came from.
    QCOMPARE(m_fixture.calls(QStringLiteral("vx_reader_")),
        (QStringList{"vx_reader_create -> r1", "vx_reader_create -> r2",
            "vx_reader_parse_file r1 " + first + " -> #0",
            "vx_reader_parse_file r2 " + second + " -> #0", "vx_reader_destroy r2",
            "vx_reader_destroy r1"}));
    QCOMPARE(m_fixture.liveReaders(), 0);
    QCOMPARE(m_fixture.faults(), 0);
}

void TestHalconAdapterClient::walkOrder()
{
    // Type code 5 is none the client knows, so that entry is asked for its type and nothing more,
    // then left out: three entries give two values, and 2.5 moves to position 1.
    const QJsonArray values{"x", object({{"type", 5}, {"value", 9}}), 2.5};
    const QJsonObject tuple = object({{"label", "a"}, {"values", values}, {"total", 7},
        {"truncated", true}, {"type", "tuple[7]"}, {"summary", "x, ?, 2.5, ..."}});
    const QJsonObject image = object({{"label", "img"}, {"class", "image"}, {"isImage", true},
        {"objectCount", 3}, {"entries", 4}, {"details", QJsonArray{"first", "second"}}});
    const QString path = writeFixture(QStringLiteral("doc.hdict"),
        object({{"children", QJsonArray{tuple}}, {"items", QJsonArray{image}}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    m_fixture.reset();
    const std::shared_ptr<DictNode> root = client.parseFile(path, nullptr);
    QVERIFY(root);

    // A child's own data is read before the next child is fetched. The root has no path step and
    // is not asked for one. The container is asked for nothing beyond kind, texts and child count,
    // the control node also for its values, the iconic one for class, image flag, counts and
    // detail lines. The label of #1 appears twice since it is read once as the path key and once
    // as the label.
    const QStringList expected{"vx_node_label #0", "vx_node_kind #0", "vx_node_type_label #0",
        "vx_node_value_summary #0", "vx_node_child_count #0",
        // A key child: segment kind and label first, then its own walk.
        "vx_node_child_at #0 0", "vx_node_path_segment_kind #1", "vx_node_label #1",
        "vx_node_label #1", "vx_node_kind #1", "vx_node_type_label #1", "vx_node_value_summary #1",
        "vx_node_total_count #1", "vx_node_truncated #1", "vx_node_value_count #1",
        "vx_node_value_type_at #1 0", "vx_node_value_string_at #1 0", "vx_node_value_type_at #1 1",
        "vx_node_value_type_at #1 2", "vx_node_value_real_at #1 2", "vx_node_child_count #1",
        // An index child: segment kind and index, then its own walk.
        "vx_node_child_at #0 1", "vx_node_path_segment_kind #2", "vx_node_path_index #2",
        "vx_node_label #2", "vx_node_kind #2", "vx_node_type_label #2", "vx_node_value_summary #2",
        "vx_node_object_class #2", "vx_node_is_image #2", "vx_node_object_count #2",
        "vx_node_detail_entry_count #2", "vx_node_detail_line_count #2",
        "vx_node_detail_line_at #2 0", "vx_node_detail_line_at #2 1", "vx_node_child_count #2"};
    QCOMPARE(m_fixture.calls(QStringLiteral("vx_node_")), expected);

    QCOMPARE(root->kind, DictNodeKind::Container);
    QVERIFY(root->handle);
    QVERIFY(root->path().isEmpty());
    QCOMPARE(root->children.size(), std::size_t(2));
    const DictNode &a = *root->children[0];
    QCOMPARE(a.kind, DictNodeKind::Control);
    QCOMPARE(a.label, QStringLiteral("a"));
    QCOMPARE(a.typeLabel, QStringLiteral("tuple[7]"));
    QCOMPARE(a.valueSummary, QStringLiteral("x, ?, 2.5, ..."));
    QCOMPARE(a.values.size(), 2);
    QCOMPARE(a.values[0].typeId(), QMetaType::QString);
    QCOMPARE(a.values[0].toString(), QStringLiteral("x"));
    QCOMPARE(a.values[1].typeId(), QMetaType::Double);
    QCOMPARE(a.values[1].toDouble(), 2.5);
    QCOMPARE(a.totalCount, 7);
    QVERIFY(a.truncated);
    QCOMPARE(a.objectCount(), 1);
    QVERIFY(a.objectClass().isEmpty());
    const DictNode &img = *root->children[1];
    QCOMPARE(img.kind, DictNodeKind::Iconic);
    QCOMPARE(img.label, QStringLiteral("img"));
    QCOMPARE(img.objectClass(), QStringLiteral("image"));
    QVERIFY(img.isImage());
    QCOMPARE(img.objectCount(), 3);
    QCOMPARE(img.detailEntryCount(), 4);
    QCOMPARE(img.detailLines(), (QStringList{"first", "second"}));
    QVERIFY(img.values.isEmpty());
    QCOMPARE(img.totalCount, 0);
    QVERIFY(root->handle != a.handle && a.handle != img.handle);
}

void TestHalconAdapterClient::kindCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<DictNodeKind>("kind");
    // Only 1, 2 and 3 have a kind of their own. The codes outside, on either side, must end as
    // Unknown and not as an enum value cast from the number.
    QTest::newRow("0") << 0 << DictNodeKind::Unknown;
    QTest::newRow("container") << 1 << DictNodeKind::Container;
    QTest::newRow("control") << 2 << DictNodeKind::Control;
    QTest::newRow("iconic") << 3 << DictNodeKind::Iconic;
    QTest::newRow("7") << 7 << DictNodeKind::Unknown;
    QTest::newRow("-1") << -1 << DictNodeKind::Unknown;
}

void TestHalconAdapterClient::kindCodes()
{
    QFETCH(int, code);
    QFETCH(DictNodeKind, kind);
    const QJsonObject grandchild = object({{"label", "inner"}});
    // "kind" sets the code the adapter reports, whatever the entry holds, so the same child with
    // values and a grandchild is seen under each code.
    const QJsonObject child = object({{"label", "odd"}, {"kind", code}, {"values", QJsonArray{5}},
        {"children", QJsonArray{grandchild}}});
    const QString path
        = writeFixture(QStringLiteral("doc.hdict"), object({{"children", QJsonArray{child}}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    const std::shared_ptr<DictNode> root = client.parseFile(path, nullptr);
    QVERIFY(root);
    const DictNode &odd = *root->children.at(0);
    QCOMPARE(odd.kind, kind);
    // Whatever the kind, the children are walked.
    QCOMPARE(odd.children.size(), std::size_t(1));
    QCOMPARE(odd.children[0]->label, QStringLiteral("inner"));
    // Values are read for control nodes only.
    QCOMPARE(odd.values.size(), kind == DictNodeKind::Control ? 1 : 0);
    // The counts cover the whole document, so they also show that neither the root nor "inner" was
    // asked for values or a class.
    QCOMPARE(m_fixture.callCount("vx_node_value_count"), kind == DictNodeKind::Control ? 1 : 0);
    QCOMPARE(m_fixture.callCount("vx_node_object_class"), kind == DictNodeKind::Iconic ? 1 : 0);
}

void TestHalconAdapterClient::paths()
{
    const QJsonObject b = object({{"label", "b"}, {"values", QJsonArray{1}}});
    const QJsonArray entries{
        object({{"values", QJsonArray{0}}}), object({{"children", QJsonArray{b}}})};
    const QJsonObject a = object({{"label", "a"}, {"items", entries}});
    const QString path
        = writeFixture(QStringLiteral("doc.hdict"), object({{"children", QJsonArray{a}}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    const std::shared_ptr<DictNode> root = client.parseFile(path, nullptr);
    QVERIFY(root);
    QVERIFY(root->path().isEmpty());
    const DictNode &nodeA = *root->children.at(0);
    QCOMPARE(nodeA.path(), (DictPath{{DictPathSegmentKind::Key, "a", 0}}));
    const DictNode &entry = *nodeA.children.at(1);
    // The entry was given no label, so its position serves as one. The path does not use that
    // text: an index step has an empty key and carries the position as a number.
    QCOMPARE(entry.label, QStringLiteral("[1]"));
    QCOMPARE(entry.path(),
        (DictPath{{DictPathSegmentKind::Key, "a", 0}, {DictPathSegmentKind::Index, QString(), 1}}));
    // One step is added per level, so b's path starts with the path of the entry above it. A key
    // step has index 0, which does not mean a first position.
    QCOMPARE(entry.children.at(0)->path(),
        (DictPath{{DictPathSegmentKind::Key, "a", 0}, {DictPathSegmentKind::Index, QString(), 1},
            {DictPathSegmentKind::Key, "b", 0}}));
}

void TestHalconAdapterClient::pathEquality_data()
{
    QTest::addColumn<DictPath>("first");
    QTest::addColumn<DictPath>("second");
    QTest::addColumn<bool>("equal");
    const DictPathSegment a{DictPathSegmentKind::Key, "a", 0};
    const DictPathSegment index1{DictPathSegmentKind::Index, QString(), 1};
    const DictPathSegment index2{DictPathSegmentKind::Index, QString(), 2};
    QTest::newRow("same") << DictPath{a, index1} << DictPath{a, index1} << true;
    QTest::newRow("index differs") << DictPath{a, index1} << DictPath{a, index2} << false;
    QTest::newRow("key case differs")
        << DictPath{a} << DictPath{{DictPathSegmentKind::Key, "A", 0}} << false;
    // Key and index are alike in both, so the kind alone keeps them apart.
    QTest::newRow("key vs index 0")
        << DictPath{{DictPathSegmentKind::Key, QString(), 0}}
        << DictPath{{DictPathSegmentKind::Index, QString(), 0}} << false;
    QTest::newRow("prefix") << DictPath{a} << DictPath{a, index1} << false;
    QTest::newRow("both empty") << DictPath{} << DictPath{} << true;
}

void TestHalconAdapterClient::pathEquality()
{
    QFETCH(DictPath, first);
    QFETCH(DictPath, second);
    QFETCH(bool, equal);
    QCOMPARE(first == second, equal);
    QCOMPARE(first != second, !equal);
}

void TestHalconAdapterClient::nonPositiveCounts()
{
    // valueCount, and detailLineCount and childCount below, replace the number the adapter would
    // report for the array beside them. So there is data behind each count, and reading it anyway
    // would be noticed.
    const QJsonObject tuple
        = object({{"label", "t"}, {"values", QJsonArray{1, 2}}, {"valueCount", -3}});
    const QJsonObject image = object(
        {{"label", "i"}, {"class", "image"}, {"details", QJsonArray{"x"}}, {"detailLineCount", 0}});
    const QJsonObject hidden = object(
        {{"label", "h"}, {"childCount", -1}, {"children", QJsonArray{object({{"label", "c"}})}}});
    const QString path = writeFixture(
        QStringLiteral("doc.hdict"), object({{"children", QJsonArray{tuple, image, hidden}}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    const std::shared_ptr<DictNode> root = client.parseFile(path, nullptr);
    QVERIFY(root);
    QCOMPARE(root->children.size(), std::size_t(3));
    QVERIFY(root->children[0]->values.isEmpty());
    QVERIFY(root->children[1]->detailLines().isEmpty());
    QVERIFY(root->children[2]->children.empty());
    // A count of 0 or less must end the matter before any element is asked for; taken as an
    // unsigned size, -3 would become a huge number.
    QCOMPARE(m_fixture.callCount("vx_node_value_type_at"), 0);
    QCOMPARE(m_fixture.callCount("vx_node_detail_line_at"), 0);
    QCOMPARE(m_fixture.callCount("vx_node_child_at"), 3);
}

void TestHalconAdapterClient::nullTexts()
{
    const QString path = writeFixture(QStringLiteral("doc.hdict"),
        object({{"children", QJsonArray{object({{"label", "k"}, {"values", QJsonArray{"s"}}})}}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    m_fixture.setNullTexts(true);
    const std::shared_ptr<DictNode> root = client.parseFile(path, nullptr);
    QVERIFY(root);
    const DictNode &child = *root->children.at(0);
    QVERIFY(child.label.isEmpty());
    QCOMPARE(child.path(), (DictPath{{DictPathSegmentKind::Key, QString(), 0}}));
    // A null text is still a value: the list keeps one empty string, so positions and the size
    // stay as the adapter reported them.
    QCOMPARE(child.values, QVariantList{QString()});
    QVERIFY(client.halconVersion().isEmpty());
    m_fixture.refuse("parse", QStringLiteral("no"));
    QString error = QStringLiteral("stale");
    QVERIFY(!client.parseFile(path, &error));
    // The text is replaced even though the adapter has none to give, so no older message is
    // mistaken for this failure's.
    QVERIFY(error.isEmpty());
}

void TestHalconAdapterClient::adapterTexts_data()
{
    QTest::addColumn<QString>("text");
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("plain") << QStringLiteral("key");
    QTest::newRow("empty") << QString();
    // A leading U+FEFF is a character of the text, not a byte-order mark to drop.
    QTest::newRow("leading U+FEFF") << QStringLiteral("\uFEFFkey");
    QTest::newRow("only U+FEFF") << QStringLiteral("\uFEFF");
    QTest::newRow("beyond the basic plane") << QStringLiteral("a\u00fc") + emoji + "b";
    // The rows around 64 place texts just up to, just past and across that length. In the last of
    // them 63 letters and two emoji are 65 code points but 67 QString units, and the first emoji
    // takes units 63 and 64 counted from 0, one on either side of the border.
    QTest::newRow("64 code points") << QString(64, QLatin1Char('x'));
    QTest::newRow("65 code points") << QString(65, QLatin1Char('y'));
    QTest::newRow("pair across 64 code points") << QString(63, QLatin1Char('z')) + emoji + emoji;
    QTest::newRow("long with pairs") << QString(300, QLatin1Char('w')) + emoji + "\uFEFF";
}

void TestHalconAdapterClient::adapterTexts()
{
    QFETCH(QString, text);
    // The same text is sent as label, type, summary, value, class and detail line, so that each
    // way a text takes into a node is tested with each row.
    const QJsonObject child = object({{"label", text}, {"type", text}, {"summary", text},
        {"values", QJsonArray{text}}, {"children", QJsonArray{object({{"label", text}})}}});
    const QJsonObject image
        = object({{"label", "i"}, {"class", text}, {"details", QJsonArray{text}}});
    // Qt's JSON reader drops a raw U+FEFF inside a string but keeps an escaped one.
    QByteArray json = QJsonDocument(object({{"children", QJsonArray{child, image}}}))
                          .toJson(QJsonDocument::Compact);
    // EF BB BF is U+FEFF in UTF-8. It is replaced in the finished bytes, so the file is written
    // here directly and not through writeFixture(), which takes a QJsonObject.
    json.replace("\xEF\xBB\xBF", "\\ufeff");
    const QString path = m_dir.filePath(QStringLiteral("doc.hdict"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(json), json.size());
    file.close();
    HalconAdapterClient client(FixtureControl::libraryPath());
    const std::shared_ptr<DictNode> root = client.parseFile(path, nullptr);
    QVERIFY(root);
    QCOMPARE(root->children.size(), std::size_t(2));
    const DictNode &node = *root->children[0];
    QCOMPARE(node.label, text);
    QCOMPARE(node.typeLabel, text);
    QCOMPARE(node.valueSummary, text);
    QCOMPARE(node.values, QVariantList{text});
    QCOMPARE(node.path(), (DictPath{{DictPathSegmentKind::Key, text, 0}}));
    QCOMPARE(node.children.at(0)->label, text);
    QCOMPARE(node.children.at(0)->path().at(1).key, text);
    QCOMPARE(root->children[1]->objectClass(), text);
    QCOMPARE(root->children[1]->detailLines(), QStringList{text});
}

void TestHalconAdapterClient::recurringTextsShareStorage()
{
    // "repeat" makes three entries and {i} is their number, giving k0, k1 and k2. Type, summary
    // and values are the same in all three, which makes them the texts to be shared.
    const QJsonObject entry = object({{"label", "k{i}"}, {"type", "tuple[2]"}, {"summary", "a, 1"},
        {"values", QJsonArray{"a", 1}}, {"repeat", 3}});
    const QString path
        = writeFixture(QStringLiteral("doc.hdict"), object({{"children", QJsonArray{entry}}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    const std::shared_ptr<DictNode> root = client.parseFile(path, nullptr);
    QVERIFY(root);
    QCOMPARE(root->children.size(), std::size_t(3));
    const DictNode &first = *root->children[0];
    for (const auto &node : root->children) {
        QCOMPARE(node->typeLabel, QStringLiteral("tuple[2]"));
        QCOMPARE(node->values, (QVariantList{QStringLiteral("a"), qint64(1)}));
        // The key of a node's path and its label are one text, asked of the adapter twice.
        QCOMPARE(node->path().at(0).key, node->label);
        // constData() points into the string's buffer, so equal pointers prove shared storage
        // where equal texts would not.
        QCOMPARE(node->path().at(0).key.constData(), node->label.constData());
        QCOMPARE(node->typeLabel.constData(), first.typeLabel.constData());
        QCOMPARE(node->valueSummary.constData(), first.valueSummary.constData());
        // toString() on a QVariant holding a QString returns an implicitly shared copy, so its
        // pointer is still that of the stored text.
        QCOMPARE(
            node->values.at(0).toString().constData(), first.values.at(0).toString().constData());
    }
    QVERIFY(root->children[1]->label.constData() != first.label.constData());
}

void TestHalconAdapterClient::fullValueText()
{
    const QString path = writeFixture(QStringLiteral("doc.hdict"),
        object({{"children",
            QJsonArray{object({{"label", "k"}, {"values", QJsonArray{1}}, {"total", 3},
                {"full", "[1, 2, \u00fc\U0001F600]"}})}}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    const std::shared_ptr<DictNode> root = client.parseFile(path, nullptr);
    QVERIFY(root);
    m_fixture.reset();
    QCOMPARE(client.fullValueText(root->children.at(0)->handle),
        QStringLiteral("[1, 2, \u00fc\U0001F600]"));
    QVERIFY(client.fullValueText(nullptr).isEmpty());
    // One entry for two questions: the null handle is answered by the client without reaching the
    // adapter.
    QCOMPARE(m_fixture.calls(), QStringList{"vx_node_full_value_text r1 #1"});
}

void TestHalconAdapterClient::deepDocument()
{
    constexpr int kDepth = 10'000;
    const QJsonObject leaf = object({{"label", "leaf"}, {"values", QJsonArray{42}}});
    // "nest" makes a chain of 10,000 dictionaries, level0 to level9999, and the children given
    // here go into the innermost one.
    const QJsonObject level
        = object({{"label", "level{i}"}, {"nest", kDepth}, {"children", QJsonArray{leaf}}});
    const QString path
        = writeFixture(QStringLiteral("deep.hdict"), object({{"children", QJsonArray{level}}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    m_fixture.setRecording(false);
    std::shared_ptr<DictNode> root = client.parseFile(path, nullptr);
    QVERIFY(root);
    int depth = 0;
    const DictNode *bottom = deepest(root.get(), &depth);
    // 10,000 levels and the leaf are 10,001 steps from the root, which is also the length of the
    // leaf's path. Positions count from 0, so level9999 is the step before the last.
    QCOMPARE(depth, kDepth + 1);
    QCOMPARE(bottom->label, QStringLiteral("leaf"));
    QCOMPARE(bottom->values, QVariantList{qint64(42)});
    QCOMPARE(bottom->path().size(), kDepth + 1);
    QCOMPARE(bottom->path().at(kDepth - 1).key, QStringLiteral("level%1").arg(kDepth - 1));
    // Dropping the tree must not unwind one stack frame chain per level either.
    root.reset();
    QCOMPARE(m_fixture.faults(), 0);
}

void TestHalconAdapterClient::millionNodes()
{
    constexpr int kCount = 1'000'000;
    const QJsonObject entry
        = object({{"label", "k{i}"}, {"values", QJsonArray{7}}, {"repeat", kCount}});
    const QString path
        = writeFixture(QStringLiteral("wide.hdict"), object({{"children", QJsonArray{entry}}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    // The walk makes some 13 million calls, which would all be recorded. callCount() works without
    // the record, and the check at the end relies on that.
    m_fixture.setRecording(false);
    const std::shared_ptr<DictNode> root = client.parseFile(path, nullptr);
    QVERIFY(root);
    QCOMPARE(root->children.size(), std::size_t(kCount));
    const DictNode &last = *root->children.back();
    QCOMPARE(last.label, QStringLiteral("k%1").arg(kCount - 1));
    QCOMPARE(last.path(), (DictPath{{DictPathSegmentKind::Key, last.label, 0}}));
    QCOMPARE(last.values, QVariantList{qint64(7)});
    // The walk costs each node a fixed handful of calls and nothing else.
    const long long nodes = kCount + 1;
    // Sums over 1,000,001 nodes, the root included. A label is read once per node and once more
    // for each child's path key, hence 2,000,001. Path indices are not asked for, as the children
    // are key steps, and the value functions are called for the children but not for the root,
    // which is a container.
    const QList<QPair<const char *, long long>> expected{{"vx_node_label", nodes + kCount},
        {"vx_node_kind", nodes}, {"vx_node_type_label", nodes}, {"vx_node_value_summary", nodes},
        {"vx_node_child_count", nodes}, {"vx_node_child_at", kCount},
        {"vx_node_path_segment_kind", kCount}, {"vx_node_path_index", 0},
        {"vx_node_total_count", kCount}, {"vx_node_truncated", kCount},
        {"vx_node_value_count", kCount}, {"vx_node_value_type_at", kCount},
        {"vx_node_value_int_at", kCount}};
    for (const auto &[function, count] : expected)
        QCOMPARE(m_fixture.callCount(function), count);
}

QTEST_GUILESS_MAIN(TestHalconAdapterClient)

#include "tst_halconadapterclient.moc"
