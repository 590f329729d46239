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

} // namespace

Utf8TextMemo::Utf8TextMemo() : m_slots(kSlotCount) { }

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
    QString converted;
    Slot *slot = size <= kShortText ? hold(text, size, converted) : nullptr;
    if (!slot)
        return m_pool->keep(
            size <= kShortText ? converted : QString::fromUtf8(text, qsizetype(size)));
    if (slot->generation != m_generation) {
        slot->kept = &m_pool->keep(slot->text);
        slot->generation = m_generation;
    }
    return *slot->kept;
}

QString Utf8TextMemo::value(const char *text, qint32 length)
{
    if (!text)
        return QString();
    const std::size_t size = visibleSize(text, length);
    if (size == 0)
        return QStringLiteral("");
    if (size > kShortText)
        return QString::fromUtf8(text, qsizetype(size));
    QString converted;
    const Slot *slot = hold(text, size, converted);
    return slot ? slot->text : converted;
}

Utf8TextMemo::Slot *Utf8TextMemo::hold(const char *text, std::size_t size, QString &converted)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ std::uint8_t(text[i])) * 16777619u;
    Slot &slot = m_slots[hash & (kSlotCount - 1)];
    if (slot.size == size && slot.hash == hash && std::memcmp(slot.bytes, text, size) == 0) {
        slot.hits = qMin(slot.hits + 1, kMostHits);
        return &slot;
    }
    converted = QString::fromUtf8(text, qsizetype(size));
    if (slot.hits > 0) {
        --slot.hits;
        return nullptr;
    }
    slot.hash = hash;
    slot.size = std::uint32_t(size);
    std::memcpy(slot.bytes, text, size);
    slot.text = converted;
    slot.kept = nullptr;
    slot.generation = 0;
    return &slot;
}
