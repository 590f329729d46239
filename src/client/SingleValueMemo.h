#ifndef SINGLEVALUEMEMO_H
#define SINGLEVALUEMEMO_H

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <vector>

class DictNodePool;

// Control nodes of one value are most of a large document, and their values repeat as much as
// texts do (flags, codes, the names of a few cameras). The memo hands out the list the
// document's pool already holds when the slot has the same value, of the same type and bit for
// bit, so that such nodes refer to one list. Like the text memos, it holds at most one list per
// slot and keeps a list that was asked for again against as many others as it had hits.
class SingleValueMemo
{
public:
    SingleValueMemo();

    // Lists from now on are kept in pool; the lists of an earlier pool are not handed out.
    void start(DictNodePool &pool);
    QVariantList &take(qint64 integer);
    QVariantList &take(double real);
    QVariantList &take(const QString &text);

private:
    struct Slot
    {
        std::uint64_t bits = 0; // of the number, or the hash of the text
        QVariantList *kept = nullptr; // in the pool of the slot's generation
        std::uint32_t generation = 0; // the slot is empty unless this is the memo's
        std::uint16_t hits = 0;
        std::uint16_t type = 0; // the value's QMetaType id
    };
    static constexpr std::uint16_t kMostHits = 8;
    static constexpr int kSlotBits = 12;

    QVariantList &take(std::uint64_t bits, int type, const QString *text, QVariant value);

    std::vector<Slot> m_slots;
    DictNodePool *m_pool = nullptr;
    std::uint32_t m_generation = 0;
};

#endif // SINGLEVALUEMEMO_H
