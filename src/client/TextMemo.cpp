/*
 * Converts a short text on the stack while hashing it, then looks in the one slot its hash
 * selects, so a hit allocates no string. Long and empty texts bypass the slots and go straight to
 * the pool. start must come before the first take, since it supplies the pool and outdates the
 * slots filled earlier.
 */
#include "TextMemo.h"

#include "AdapterText.h"
#include "DictNodePool.h"

TextMemo::TextMemo() : m_slots(kSlotCount) { }

void TextMemo::start(DictNodePool &pool)
{
    m_pool = &pool;
    ++m_generation;
}

QString &TextMemo::take(const VxChar *text)
{
    if (!text)
        return m_pool->nullText();
    char16_t buffer[2 * kShortText];
    QStringView view;
    QString converted;
    Slot *slot = convert(text, buffer, view, converted);
    if (!slot)
        return converted.isEmpty() ? m_pool->emptyText() : m_pool->keep(converted);
    const bool current = slot->generation == m_generation;
    // Different texts can share a slot, so the whole text is compared.
    if (current && QStringView(*slot->kept) == view) {
        slot->hits = qMin(slot->hits + 1, kMostHits);
        return *slot->kept;
    }
    QString &kept = m_pool->keep(view.toString());
    if (current && slot->hits > 0) {
        --slot->hits;
        return kept;
    }
    *slot = Slot{&kept, m_generation, 0};
    return kept;
}

TextMemo::Slot *TextMemo::convert(
    const VxChar *text, char16_t *buffer, QStringView &view, QString &converted)
{
    const auto *units = reinterpret_cast<const char32_t *>(text);
    qsizetype length = 0;
    std::uint32_t hash = 2166136261u;
    for (qsizetype i = 0; units[i]; ++i) {
        // Checked before appending: 64 characters of up to two UTF-16 units each just fill the
        // buffer, and a 65th takes the long way.
        if (i == kShortText) {
            converted = fromAdapterText(text);
            return nullptr;
        }
        hash = (hash ^ std::uint32_t(units[i])) * 16777619u;
        length += adaptertext::appendUtf16(units[i], buffer + length);
    }
    if (length == 0) {
        converted = QStringLiteral("");
        return nullptr;
    }
    view = QStringView(buffer, length);
    return &m_slots[hash & (kSlotCount - 1)];
}
