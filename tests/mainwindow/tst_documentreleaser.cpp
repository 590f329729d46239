// Documents handed to the releaser are freed off the calling thread, whether their nodes are
// held one by one or in a pool owned by the root; a document someone else holds stays whole.
#include "DictNodePool.h"
#include "DocumentReleaser.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Notes the thread that frees the last node holding it.
struct FreeProbe
{
    explicit FreeProbe(std::atomic<std::thread::id> *freedOn) : freedOn(freedOn) { }
    ~FreeProbe() { *freedOn = std::this_thread::get_id(); }
    std::atomic<std::thread::id> *freedOn;
};

std::shared_ptr<DictNode> makeNode(const QString &label)
{
    auto node = std::make_shared<DictNode>();
    node->label = label;
    return node;
}

// A root with width children, each the top of a chain depth nodes long; the innermost node of
// the first chain carries the probe.
std::shared_ptr<DictNode> makeDocument(
    int width, int depth, const std::shared_ptr<FreeProbe> &probe)
{
    auto root = makeNode(QStringLiteral("root"));
    for (int i = 0; i < width; ++i) {
        auto top = makeNode(QString::number(i));
        DictNode *innermost = top.get();
        for (int level = 1; level < depth; ++level) {
            innermost->children.push_back(makeNode(QStringLiteral("level")));
            innermost = innermost->children.back().get();
        }
        if (i == 0)
            innermost->values.append(QVariant::fromValue(probe));
        root->children.push_back(top);
    }
    return root;
}

// The same shape as the client builds it: every node in one pool that the root owns.
std::shared_ptr<DictNode> makePooledDocument(
    int width, int depth, const std::shared_ptr<FreeProbe> &probe)
{
    auto pool = std::make_unique<DictNodePool>();
    const auto make = [&pool](QVariantList &values) {
        return pool->make(
            pool->keep(QStringLiteral("node")), pool->emptyText(), pool->emptyText(), values);
    };
    DictNode *root = make(pool->noValues());
    for (int i = 0; i < width; ++i) {
        DictNode *node = root;
        for (int level = 0; level < depth; ++level) {
            const bool innermost = i == 0 && level == depth - 1;
            DictNode *child = make(innermost ? pool->keep(QVariantList{QVariant::fromValue(probe)})
                                             : pool->noValues());
            child->parent = node;
            node->children.push_back(DictNodePool::child(child));
            node = child;
        }
    }
    return DictNodePool::root(std::move(pool), root);
}

} // namespace

Q_DECLARE_METATYPE(std::shared_ptr<FreeProbe>)

class TestDocumentReleaser : public QObject
{
    Q_OBJECT

private slots:
    void freedOffTheCallingThread_data();
    void freedOffTheCallingThread();
    void heldDocumentStaysWhole();
    void nothingToRelease();
};

void TestDocumentReleaser::freedOffTheCallingThread_data()
{
    QTest::addColumn<bool>("pooled");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("depth");
    QTest::newRow("one node") << false << 1 << 1;
    QTest::newRow("wide") << false << 100000 << 1;
    // Deeper than a call stack takes recursion of the node's size comfortably.
    QTest::newRow("chain 10,000 deep") << false << 1 << 10000;
    QTest::newRow("pooled, wide") << true << 100000 << 1;
    QTest::newRow("pooled, chain 10,000 deep") << true << 1 << 10000;
}

void TestDocumentReleaser::freedOffTheCallingThread()
{
    QFETCH(bool, pooled);
    QFETCH(int, width);
    QFETCH(int, depth);
    std::atomic<std::thread::id> freedOn{};
    auto probe = std::make_shared<FreeProbe>(&freedOn);
    auto document
        = pooled ? makePooledDocument(width, depth, probe) : makeDocument(width, depth, probe);
    const std::weak_ptr<DictNode> root = document;
    probe.reset();

    DocumentReleaser releaser;
    releaser.release(std::move(document));
    releaser.waitUntilFreed();
    QVERIFY(root.expired());
    QVERIFY(freedOn.load() != std::thread::id());
    QVERIFY(freedOn.load() != std::this_thread::get_id());
}

void TestDocumentReleaser::heldDocumentStaysWhole()
{
    std::atomic<std::thread::id> freedOn{};
    const auto held = makeDocument(3, 2, std::make_shared<FreeProbe>(&freedOn));
    {
        DocumentReleaser releaser;
        releaser.release(held);
        releaser.waitUntilFreed();
    }
    QCOMPARE(held.use_count(), 1);
    QCOMPARE(held->children.size(), std::size_t(3));
    QCOMPARE(held->children.front()->children.size(), std::size_t(1));
    QCOMPARE(freedOn.load(), std::thread::id());
}

void TestDocumentReleaser::nothingToRelease()
{
    DocumentReleaser releaser;
    releaser.release(nullptr);
    releaser.waitUntilFreed();
    // The releaser stays usable after a wait.
    std::atomic<std::thread::id> freedOn{};
    auto document = makeDocument(2, 2, std::make_shared<FreeProbe>(&freedOn));
    releaser.release(std::move(document));
    releaser.waitUntilFreed();
    QVERIFY(freedOn.load() != std::thread::id());
}

QTEST_GUILESS_MAIN(TestDocumentReleaser)
#include "tst_documentreleaser.moc"
