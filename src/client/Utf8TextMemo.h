#ifndef UTF8TEXTMEMO_H
#define UTF8TEXTMEMO_H

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class DictNodePool;

// The TextMemo of the UTF-8 texts of the batched walk, which Qt converts in one pass. A slot
// keeps the bytes of its text beside it, so that a hit is decided within the slot; replacing a
// text costs two allocations and the release of the old one.
class Utf8TextMemo
{
public:
    Utf8TextMemo();

    // Texts from now on are kept in pool; the texts of an earlier pool are not handed out.
    void start(DictNodePool &pool);
    // A text ends at its first zero character, as the zero-terminated texts of the per-node
    // functions do.
    QString &take(const char *text, qint32 length);
    // The same text as a value, for a list of values; it is not kept in the pool.
    QString value(const char *text, qint32 length);

private:
    static constexpr std::size_t kShortText = 64;
    static constexpr std::size_t kSlotCount = 4096;
    static constexpr std::uint32_t kMostHits = 8;

    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t size = 0; // 0 while the slot is unused: empty texts never reach a slot
        std::uint32_t hits = 0;
        std::uint32_t generation = 0;
        QString text;
        QString *kept = nullptr; // the text in the pool of the given generation, 0 for none
        char bytes[kShortText];
    };

    // The slot that holds text, or null when the text is converted into converted without
    // taking over its slot.
    Slot *hold(const char *text, std::size_t size, QString &converted);

    std::vector<Slot> m_slots;
    DictNodePool *m_pool = nullptr;
    std::uint32_t m_generation = 0;
};

#endif // UTF8TEXTMEMO_H
