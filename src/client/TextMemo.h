#ifndef TEXTMEMO_H
#define TEXTMEMO_H

#include "VxAdapterApi.h"

#include <QString>

#include <cstdint>
#include <vector>

class DictNodePool;

// The texts of a document repeat a lot: type labels, the keys of records, the labels of array
// entries, small values, and every key child's label is asked twice. The memo converts a short
// adapter text in a single pass into a stack buffer and hands out the text the document's pool
// already holds when the slot has the same text, so that the nodes refer to one text each.
//
// It holds at most one text per slot. Most texts of a large document that are not repeated at
// once are never repeated at all (numbers, names, times), so a slot that was asked for again
// keeps its text against as many others as it had hits.
class TextMemo
{
public:
    TextMemo();

    // Texts from now on are kept in pool; the texts of an earlier pool are not handed out.
    void start(DictNodePool &pool);
    QString &take(const VxChar *text);

private:
    struct Slot
    {
        QString *kept = nullptr; // in the pool of the slot's generation
        std::uint32_t generation = 0; // the slot is empty unless this is the memo's
        std::uint32_t hits = 0;
    };
    static constexpr qsizetype kShortText = 64;
    static constexpr std::size_t kSlotCount = 4096;
    static constexpr std::uint32_t kMostHits = 8;

    // Converts text: into converted when it is long or empty, else into the view of buffer,
    // returning the text's slot.
    Slot *convert(const VxChar *text, char16_t *buffer, QStringView &view, QString &converted);

    std::vector<Slot> m_slots;
    DictNodePool *m_pool = nullptr;
    std::uint32_t m_generation = 0;
};

#endif // TEXTMEMO_H
