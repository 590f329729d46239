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
    QString converted;
    Slot *slot = hold(text, converted);
    if (!slot) {
        if (converted.isEmpty())
            return m_pool->emptyText();
        return m_pool->keep(converted);
    }
    if (slot->generation != m_generation) {
        slot->kept = &m_pool->keep(slot->text);
        slot->generation = m_generation;
    }
    return *slot->kept;
}

QString TextMemo::value(const VxChar *text)
{
    if (!text)
        return QString();
    QString converted;
    const Slot *slot = hold(text, converted);
    return slot ? slot->text : converted;
}

TextMemo::Slot *TextMemo::hold(const VxChar *text, QString &converted)
{
    const auto *units = reinterpret_cast<const char32_t *>(text);
    char16_t buffer[2 * kShortText];
    qsizetype length = 0;
    std::uint32_t hash = 2166136261u;
    for (qsizetype i = 0; units[i]; ++i) {
        if (i == kShortText) {
            converted = fromAdapterText(text);
            return nullptr;
        }
        hash = (hash ^ std::uint32_t(units[i])) * 16777619u;
        length += appendUtf16(units[i], buffer + length);
    }
    if (length == 0) {
        converted = QStringLiteral("");
        return nullptr;
    }
    const QStringView view(buffer, length);
    Slot &slot = m_slots[hash & (kSlotCount - 1)];
    if (QStringView(slot.text) == view) {
        slot.hits = qMin(slot.hits + 1, kMostHits);
        return &slot;
    }
    converted = view.toString();
    if (slot.hits > 0) {
        --slot.hits;
        return nullptr;
    }
    slot.text = converted;
    slot.kept = nullptr;
    slot.generation = 0;
    return &slot;
}
