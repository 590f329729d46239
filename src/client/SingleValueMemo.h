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
    enum class Type { None, Integer, Real, String };
    struct Value
    {
        Type type = Type::None;
        qint64 integer = 0;
        double real = 0.0;
        QString text;
    };
    struct Slot
    {
        Value value;
        QVariantList *kept = nullptr; // the list in the pool of the given generation
        std::uint32_t generation = 0;
        std::uint32_t hits = 0;
    };
    static constexpr std::uint32_t kMostHits = 8;
    static constexpr int kSlotBits = 12;

    QVariantList &take(const Value &value);
    static bool sameValue(const Value &a, const Value &b);
    static QVariant asVariant(const Value &value);

    std::vector<Slot> m_slots;
    DictNodePool *m_pool = nullptr;
    std::uint32_t m_generation = 0;
};

#endif // SINGLEVALUEMEMO_H
