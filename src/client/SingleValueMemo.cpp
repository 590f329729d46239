/*
 * Looks up a number by its bits and a text by its hash, together with the type id, in a table with
 * one slot per index; a miss adds a one-value list to the pool. start must run before the first
 * take, which needs the pool, and its new generation makes earlier slots count as empty.
 */
#include "SingleValueMemo.h"

#include "DictNodePool.h"

#include <QHash>

#include <cstring>

SingleValueMemo::SingleValueMemo() : m_slots(std::size_t(1) << kSlotBits) { }

void SingleValueMemo::start(DictNodePool &pool)
{
    m_pool = &pool;
    ++m_generation;
}

QVariantList &SingleValueMemo::take(qint64 integer)
{
    return take(std::uint64_t(integer), QMetaType::LongLong, nullptr, QVariant(integer));
}

QVariantList &SingleValueMemo::take(double real)
{
    std::uint64_t bits = 0;
    // Comparing bits keeps 0.0 and -0.0 apart and lets a NaN match itself.
    std::memcpy(&bits, &real, sizeof bits);
    return take(bits, QMetaType::Double, nullptr, QVariant(real));
}

QVariantList &SingleValueMemo::take(const QString &text)
{
    return take(qHash(text), QMetaType::QString, &text, QVariant());
}

// A number is the same when its bits are; a text is compared with the list's own once its
// hash matches.
QVariantList &SingleValueMemo::take(
    std::uint64_t bits, int type, const QString *text, QVariant value)
{
    const std::uint64_t mixed = (bits ^ std::uint64_t(type)) * 0x9E3779B97F4A7C15u;
    Slot &slot = m_slots[std::size_t(mixed >> (64 - kSlotBits))];
    const bool current = slot.generation == m_generation;
    // The type is compared before the cast, which needs a list holding a QString.
    if (current && slot.bits == bits && slot.type == type
        && (!text || *static_cast<const QString *>(slot.kept->constFirst().constData()) == *text)) {
        slot.hits = qMin<std::uint16_t>(slot.hits + 1, kMostHits);
        return *slot.kept;
    }
    QVariantList &kept = m_pool->keep(QVariantList{text ? QVariant(*text) : std::move(value)});
    // With 2 hits the slot outlasts two other values and yields to the third.
    if (current && slot.hits > 0) {
        --slot.hits;
        return kept;
    }
    slot = Slot{bits, &kept, m_generation, 0, std::uint16_t(type)};
    return kept;
}
