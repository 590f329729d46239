// Memory of deep documents: a node keeps its own step of the key path, so a document costs
// memory in proportion to its nodes whatever its depth. The bounds lie far above what the
// documents need; they only catch memory that grows with the depth.
#include "FixtureControl.h"
#include "HalconAdapterClient.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <string>

namespace {

qint64 residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}

// A chain of dictionaries depth levels deep whose innermost one holds leaves keys.
QByteArray nestedWithLeaves(int depth, int leaves)
{
    QByteArray json;
    for (int i = 0; i < depth; ++i)
        json += "{\"n\": ";
    json += "{";
    for (int i = 0; i < leaves; ++i)
        json += (i ? ", \"k" : "\"k") + QByteArray::number(i) + "\": " + QByteArray::number(i);
    json += "}";
    for (int i = 0; i < depth; ++i)
        json += "}";
    return json;
}

const DictNode *innermost(const DictNode *node)
{
    while (node->children.size() == 1)
        node = node->children.front().get();
    return node;
}

constexpr qint64 kMegabyte = 1024 * 1024;

} // namespace

class TestDeepDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chainOfTenThousandLevels();
    void thousandLevelsOverManyLeaves();

private:
    QTemporaryDir m_dir;
    FixtureControl m_fixture;
};

void TestDeepDocuments::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_fixture.isOpen());
    m_fixture.setRecording(false);
}

void TestDeepDocuments::chainOfTenThousandLevels()
{
    constexpr int kDepth = 10000;
    const QString path = m_dir.filePath(QStringLiteral("chain.hdict"));
    QVERIFY(FixtureControl::writeFixture(path,
        QJsonObject{{"children",
            QJsonArray{QJsonObject{{"label", "level{i}"}, {"nest", kDepth},
                {"children",
                    QJsonArray{
                        QJsonObject{{"label", "innermost"}, {"values", QJsonArray{1}}}}}}}}}));
    HalconAdapterClient client(FixtureControl::libraryPath());
    const qint64 before = residentBytes();
    const std::shared_ptr<DictNode> root = client.parseFile(path);
    const qint64 added = residentBytes() - before;
    QVERIFY(root);
    const DictNode *bottom = innermost(root.get());
    QCOMPARE(bottom->label, QStringLiteral("innermost"));
    QCOMPARE(bottom->path().size(), kDepth + 1);
    QCOMPARE(bottom->path().at(kDepth - 1).key, QStringLiteral("level%1").arg(kDepth - 1));
    // A copy of the path in every node took 2 GB here.
    QVERIFY2(added < 300 * kMegabyte, qPrintable(QString::number(added / kMegabyte)));
}

void TestDeepDocuments::thousandLevelsOverManyLeaves()
{
    constexpr int kDepth = 1000;
    constexpr int kLeaves = 100000;
    const QString path = m_dir.filePath(QStringLiteral("deep.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray json = nestedWithLeaves(kDepth, kLeaves);
    QCOMPARE(file.write(json), json.size());
    file.close();
    HalconAdapterClient client(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    const qint64 before = residentBytes();
    const std::shared_ptr<DictNode> root = client.parseFile(path);
    const qint64 added = residentBytes() - before;
    QVERIFY(root);
    const DictNode *bottom = innermost(root.get());
    QCOMPARE(bottom->children.size(), std::size_t(kLeaves));
    const DictNode &last = *bottom->children.back();
    QCOMPARE(last.label, QStringLiteral("k%1").arg(kLeaves - 1));
    QCOMPARE(last.path().size(), kDepth + 1);
    // A copy of the path in every node took 4 GB here.
    QVERIFY2(added < 600 * kMegabyte, qPrintable(QString::number(added / kMegabyte)));
}

QTEST_GUILESS_MAIN(TestDeepDocuments)

#include "tst_deepdocuments.moc"
