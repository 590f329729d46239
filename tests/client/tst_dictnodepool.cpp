// The storage of a built document: nodes made in a pool refer to the texts it keeps, in the
// order they were made, and live exactly as long as the root handed out or a copy of it.
#include "DictNodePool.h"

#include <QtTest>

class TestDictNodePool : public QObject
{
    Q_OBJECT

private slots:
    void nodesReferToKeptTexts_data();
    void nodesReferToKeptTexts();
    void rootCopyKeepsTheDocument();
    void nodeOnItsOwnHoldsItsTexts();
};

void TestDictNodePool::nodesReferToKeptTexts_data()
{
    QTest::addColumn<int>("count");
    // Across the first block, the doubling blocks and the blocks of a huge page.
    QTest::newRow("one node") << 1;
    QTest::newRow("the first block") << 64;
    QTest::newRow("one past the first block") << 65;
    QTest::newRow("blocks of a huge page") << 40000;
    // Each block of a huge page after the first is prepared while the one before fills.
    QTest::newRow("many blocks of a huge page") << 200000;
}

void TestDictNodePool::nodesReferToKeptTexts()
{
    QFETCH(int, count);
    auto pool = std::make_unique<DictNodePool>();
    // Texts of their own storage, not literals, whose storage is never shared or released.
    QString &type = pool->keep(QString::fromLatin1("integer"));
    DictNode *root = pool->make(pool->emptyText(), type, pool->emptyText(), pool->noValues());
    for (int i = 1; i < count; ++i) {
        QString &label = pool->keep(QStringLiteral("key %1").arg(i));
        QVariantList &values = pool->keep(QVariantList{qint64(i)});
        DictNode *child = pool->make(label, type, label, values);
        child->parent = root;
        child->indexInParent = qint32(root->children.size());
        root->children.push_back(DictNodePool::child(child));
    }
    // A text outside shares its storage with the pool's copy as long as the pool lives.
    QString outside = root->typeLabel;
    QVERIFY(!outside.isDetached());
    std::shared_ptr<DictNode> document = DictNodePool::root(std::move(pool), root);
    QCOMPARE(document->children.size(), std::size_t(count - 1));
    for (int i = 1; i < count; ++i) {
        const DictNode &child = *document->children[std::size_t(i - 1)];
        QCOMPARE(child.label, QStringLiteral("key %1").arg(i));
        QCOMPARE(child.valueSummary, child.label);
        QCOMPARE(child.values, QVariantList{qint64(i)});
        QCOMPARE(child.typeLabel.constData(), outside.constData());
        QCOMPARE(child.parent, root);
        // A child's pointer owns nothing: the pool holds the node.
        QCOMPARE(document->children[std::size_t(i - 1)].use_count(), 0);
    }
    document.reset();
    QVERIFY(outside.isDetached());
}

void TestDictNodePool::rootCopyKeepsTheDocument()
{
    auto pool = std::make_unique<DictNodePool>();
    QString &label = pool->keep(QString::fromLatin1("kept"));
    DictNode *node = pool->make(label, label, label, pool->noValues());
    QString outside = label;
    std::shared_ptr<DictNode> copy;
    {
        const std::shared_ptr<DictNode> root = DictNodePool::root(std::move(pool), node);
        copy = root;
    }
    QCOMPARE(copy->label, QStringLiteral("kept"));
    QVERIFY(!outside.isDetached());
    copy.reset();
    QVERIFY(outside.isDetached());
}

// A node made on its own, as tests and callers without a pool make them, holds texts it can
// be given, also after it has been moved.
void TestDictNodePool::nodeOnItsOwnHoldsItsTexts()
{
    DictNode node;
    node.label = QStringLiteral("a");
    node.typeLabel = QStringLiteral("tuple[2]");
    node.valueSummary = QStringLiteral("1, x");
    node.values = {qint64(1), QStringLiteral("x")};
    DictNode other;
    other.label = QStringLiteral("b");
    QCOMPARE(node.label, QStringLiteral("a"));
    const DictNode moved(std::move(node));
    QCOMPARE(moved.label, QStringLiteral("a"));
    QCOMPARE(moved.typeLabel, QStringLiteral("tuple[2]"));
    QCOMPARE(moved.valueSummary, QStringLiteral("1, x"));
    QCOMPARE(moved.values, (QVariantList{qint64(1), QStringLiteral("x")}));
    QCOMPARE(other.label, QStringLiteral("b"));
}

QTEST_GUILESS_MAIN(TestDictNodePool)

#include "tst_dictnodepool.moc"
