// The batched walk builds the same tree as the per-node walk: the open-format adapter with its
// batched calls against a copy of it without them, over the sample files and over JSON written
// to reach every text the records generate.
#include "FileKinds.h"
#include "HalconAdapterClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Parse
    = std::function<std::shared_ptr<DictNode>(HalconAdapterClient &, const QString &, QString *)>;

// The first difference between two subtrees as text, or an empty text when they are equal.
QString difference(const DictNode &a, const DictNode &b, const QString &where)
{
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
    if (a.values != b.values)
        return differs("values");
    for (qsizetype i = 0; i < a.values.size(); ++i) {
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
    if (a.children.size() != b.children.size())
        return differs("child count");
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        const QString below = difference(
            *a.children[i], *b.children[i], where + QLatin1Char('/') + a.children[i]->label);
        if (!below.isEmpty())
            return below;
    }
    return QString();
}

qsizetype nodeCount(const DictNode &node)
{
    qsizetype count = 1;
    for (const auto &child : node.children)
        count += nodeCount(*child);
    return count;
}

} // namespace

class TestBatchedWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sampleFiles_data();
    void sampleFiles();
    void generatedJson_data();
    void generatedJson();

private:
    void compareWalks(const QString &path, const Parse &parse, qsizetype minimumNodes);

    QTemporaryDir m_dir;
};

void TestBatchedWalk::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestBatchedWalk::compareWalks(const QString &path, const Parse &parse, qsizetype minimumNodes)
{
    HalconAdapterClient batched(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    HalconAdapterClient perNode(QStringLiteral(VEXADICT_UNBATCHED_ADAPTER));
    QVERIFY(batched.isLoaded());
    QVERIFY(perNode.isLoaded());
    QString batchedError;
    QString perNodeError;
    const std::shared_ptr<DictNode> a = parse(batched, path, &batchedError);
    const std::shared_ptr<DictNode> b = parse(perNode, path, &perNodeError);
    QVERIFY2(a, qPrintable(batchedError));
    QVERIFY2(b, qPrintable(perNodeError));
    QVERIFY(nodeCount(*a) >= minimumNodes);
    const QString firstDifference = difference(*a, *b, QStringLiteral("(root)"));
    QVERIFY2(firstDifference.isEmpty(), qPrintable(firstDifference));
}

void TestBatchedWalk::sampleFiles_data()
{
    QTest::addColumn<QString>("file");
    const QDir samples(QStringLiteral(VEXADICT_SAMPLES_DIR));
    const QStringList files = samples.entryList(QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 10);
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << samples.filePath(file);
}

void TestBatchedWalk::sampleFiles()
{
    QFETCH(QString, file);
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

    QByteArray longText = "\"";
    for (int i = 0; i < 130; ++i)
        longText += i % 3 ? "\xC3\xA4" : "\xF0\x9F\x98\x80"; // ä and an emoji, 130 code points
    longText += "\"";
    QByteArray manyKeys = "{";
    for (int i = 0; i < 40; ++i)
        manyKeys += (i ? ", \"k\xC3\xBC" : "\"k\xC3\xBC") + QByteArray::number(i) + "\": 1";
    manyKeys += "}";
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
    const QByteArray arrays = "{\"empty list\": [], \"empty dict\": {}, \"one\": [7], "
                              "\"mixed\": [1, 2.5, \"three\", true, null], \"nested\": [[1, 2], "
                              "{\"a\": [\"x\", \"y\"]}], \"long texts\": ["
        + longText + ", " + longText + "]}";
    for (const QString &mode : {QString(), QStringLiteral("tuple_if_possible")}) {
        const QString suffix = mode.isEmpty() ? QStringLiteral("default") : mode;
        QTest::newRow(qPrintable(QStringLiteral("scalars, %1").arg(suffix))) << scalars << mode;
        QTest::newRow(qPrintable(QStringLiteral("arrays, %1").arg(suffix))) << arrays << mode;
        QTest::newRow(qPrintable(QStringLiteral("wide, %1").arg(suffix))) << wide << mode;
    }
}

void TestBatchedWalk::generatedJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, arrayMode);
    const QString path = m_dir.filePath(QStringLiteral("generated.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(json), json.size());
    file.close();
    JsonImportOptions options;
    options.overrideDefaults = !arrayMode.isEmpty();
    options.convertJsonArraysTo = arrayMode;
    compareWalks(
        path,
        [options](HalconAdapterClient &client, const QString &file, QString *error) {
            return client.parseFileWithOptions(file, options, error);
        },
        10);
}

QTEST_GUILESS_MAIN(TestBatchedWalk)

#include "tst_batchedwalk.moc"
