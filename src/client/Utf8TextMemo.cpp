#include "Utf8TextMemo.h"

#include "DictNodePool.h"

#include <cstring>

namespace {

// A text ends at its first zero character.
std::size_t visibleSize(const char *text, qint32 length)
{
    const auto size = std::size_t(qMax(0, length));
    const void *zero = std::memchr(text, 0, size);
    return zero ? std::size_t(static_cast<const char *>(zero) - text) : size;
}

// A hash of a short text taken eight bytes at a time: a byte at a time, hashing was a good part
// of what a text of a large document costs.
std::uint32_t shortHash(const char *text, std::size_t size)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    std::uint64_t hash = size * kMultiplier;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    if (i < size) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + i, size - i);
        hash = (hash ^ word) * kMultiplier;
    }
    return std::uint32_t((hash ^ (hash >> 32)) * kMultiplier >> 32);
}

} // namespace

Utf8TextMemo::Utf8TextMemo() : m_slots(kSlotCount), m_places(kPlaceCount) { }

void Utf8TextMemo::start(DictNodePool &pool)
{
    m_pool = &pool;
    ++m_generation;
}

QString &Utf8TextMemo::take(const char *text, qint32 length)
{
    if (!text)
        return m_pool->nullText();
    const std::size_t size = visibleSize(text, length);
    if (size == 0)
        return m_pool->emptyText();
    if (size > kShortText)
        return m_pool->keep(QString::fromUtf8(text, qsizetype(size)));
    bool holds = false;
    Slot &slot = slotFor(text, size, holds);
    if (holds) {
        slot.hits = qMin(slot.hits + 1, kMostHits);
        return *slot.kept;
    }
    QString &kept = m_pool->keep(QString::fromUtf8(text, qsizetype(size)));
    // Most texts of a large document that are not repeated at once are never repeated at all
    // (numbers, names, times): a slot that was asked for again keeps its text against as many
    // others as it had hits.
    if (slot.generation == m_generation && slot.hits > 0) {
        --slot.hits;
        return kept;
    }
    slot.hash = m_lastHash;
    slot.size = std::uint32_t(size);
    std::memcpy(slot.bytes, text, size);
    slot.hits = 0;
    slot.generation = m_generation;
    slot.kept = &kept;
    return kept;
}

QString &Utf8TextMemo::take(const char *text, qint32 length, std::size_t place)
{
    const auto size = std::size_t(qMax(0, length));
    if (!text || size > kShortPlaceText)
        return take(text, length);
    Place &recent = m_places[place % kPlaceCount];
    if (recent.generation == m_generation && recent.size == size
        && std::memcmp(recent.bytes, text, size) == 0)
        return *recent.kept;
    QString &kept = take(text, length);
    recent.size = std::uint32_t(size);
    recent.generation = m_generation;
    recent.kept = &kept;
    std::memcpy(recent.bytes, text, size);
    return kept;
}

Utf8TextMemo::Slot &Utf8TextMemo::slotFor(const char *text, std::size_t size, bool &holds)
{
    const std::uint32_t hash = shortHash(text, size);
    Slot &slot = m_slots[hash & (kSlotCount - 1)];
    holds = slot.generation == m_generation && slot.hash == hash && slot.size == size
        && std::memcmp(slot.bytes, text, size) == 0;
    m_lastHash = hash;
    return slot;
}
