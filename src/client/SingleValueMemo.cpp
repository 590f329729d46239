#include "SingleValueMemo.h"

#include "DictNodePool.h"

#include <QHash>

#include <cstring>

bool SingleValueMemo::sameValue(const Value &a, const Value &b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case Type::Integer:
        return a.integer == b.integer;
    case Type::Real:
        return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
    case Type::String:
        return a.text == b.text;
    case Type::None:
        break;
    }
    return false;
}

QVariant SingleValueMemo::asVariant(const Value &value)
{
    switch (value.type) {
    case Type::Integer:
        return QVariant(value.integer);
    case Type::Real:
        return QVariant(value.real);
    default:
        return QVariant(value.text);
    }
}

SingleValueMemo::SingleValueMemo() : m_slots(std::size_t(1) << kSlotBits) { }

void SingleValueMemo::start(DictNodePool &pool)
{
    m_pool = &pool;
    ++m_generation;
}

QVariantList &SingleValueMemo::take(qint64 integer)
{
    return take(Value{Type::Integer, integer, 0.0, {}});
}

QVariantList &SingleValueMemo::take(double real)
{
    return take(Value{Type::Real, 0, real, {}});
}

QVariantList &SingleValueMemo::take(const QString &text)
{
    return take(Value{Type::String, 0, 0.0, text});
}

QVariantList &SingleValueMemo::take(const Value &value)
{
    std::uint64_t bits = 0;
    if (value.type == Type::Real)
        std::memcpy(&bits, &value.real, sizeof bits);
    else if (value.type == Type::Integer)
        bits = std::uint64_t(value.integer);
    else
        bits = qHash(value.text);
    const std::uint64_t mixed = (bits ^ std::uint64_t(value.type)) * 0x9E3779B97F4A7C15u;
    Slot &slot = m_slots[std::size_t(mixed >> (64 - kSlotBits))];
    if (sameValue(slot.value, value)) {
        slot.hits = qMin(slot.hits + 1, kMostHits);
        if (slot.generation != m_generation) {
            slot.kept = &m_pool->keep(QVariantList{asVariant(value)});
            slot.generation = m_generation;
        }
        return *slot.kept;
    }
    QVariantList &kept = m_pool->keep(QVariantList{asVariant(value)});
    if (slot.hits > 0) {
        --slot.hits;
        return kept;
    }
    slot.value = value;
    slot.kept = &kept;
    slot.generation = m_generation;
    return kept;
}
