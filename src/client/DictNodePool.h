#ifndef DICTNODEPOOL_H
#define DICTNODEPOOL_H

#include "DictNode.h"

#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <vector>

// The storage of one document's nodes and of the texts and value lists they refer to: nodes are
// made side by side in large blocks and all destroyed together with the pool, in the order they
// were made. A node of its own on the heap,
// with the counter block of its shared pointer, would cost twice the allocations and a third
// more memory, and dropping a large document node by node would take as long as building it.
//
// The pool owns every node it made. Children made here are listed in their parent through
// shared pointers that own nothing (see child()), so that a tree keeps no counter per node; the
// root handed out owns the pool.
class DictNodePool
{
public:
    DictNodePool() = default;
    DictNodePool(const DictNodePool &) = delete;
    DictNodePool &operator=(const DictNodePool &) = delete;
    ~DictNodePool();

    // A node that refers to texts and values this pool holds.
    DictNode *make(QString &label, QString &typeLabel, QString &valueSummary, QVariantList &values);
    // A text or a list for nodes to refer to, kept as long as the pool.
    QString &keep(QString text);
    QVariantList &keep(QVariantList list);
    // Gives back the memory prepared for nodes to come: the document is complete.
    void finish();
    // Keeps the nodes and texts of other, which nodes here may refer to, for as long as this
    // pool: the parts of one document that several threads built.
    void adopt(std::unique_ptr<DictNodePool> other);
    // The null text, the empty one and the empty list, held once.
    QString &nullText() { return m_nullText; }
    QString &emptyText() { return m_emptyText; }
    QVariantList &noValues() { return m_noValues; }

    // The pointer a parent lists a child made here by: it owns nothing, since the pool does.
    static std::shared_ptr<DictNode> child(DictNode *node)
    {
        return std::shared_ptr<DictNode>(std::shared_ptr<DictNode>(), node);
    }

    // The root of a document whose nodes the pool holds: the pool lives as long as the root
    // or a copy of it is held.
    static std::shared_ptr<DictNode> root(std::unique_ptr<DictNodePool> pool, DictNode *node);

private:
    struct Block
    {
        DictNode *nodes = nullptr;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    void addBlock();

    std::vector<Block> blocks;
    // The next block of a large document, allocated and faulted in by a helper thread while
    // the current one fills: the system clears every fresh page it hands out, which is a good
    // part of what building a large document costs. Invalid while no such block is prepared.
    std::future<void *> nextBlock;
    std::deque<QString> texts;
    std::deque<QVariantList> lists;
    QString m_nullText;
    QString m_emptyText = QStringLiteral("");
    QVariantList m_noValues;
    std::vector<std::unique_ptr<DictNodePool>> adopted;
};

#endif // DICTNODEPOOL_H
