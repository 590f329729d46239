#ifndef UTF8TEXTMEMO_H
#define UTF8TEXTMEMO_H

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class DictNodePool;

// The TextMemo of the UTF-8 texts of the batched walk, which Qt converts in one pass. A slot
// keeps the bytes of its text beside it, so that a hit is decided within the slot without
// touching the text.
class Utf8TextMemo
{
public:
    Utf8TextMemo();

    // Texts from now on are kept in pool; the texts of an earlier pool are not handed out.
    void start(DictNodePool &pool);
    // A text ends at its first zero character, as the zero-terminated texts of the per-node
    // functions do.
    QString &take(const char *text, qint32 length);
    // The same, for a text that tends to repeat what was taken last at the same place: the key
    // of the n-th child of the records of an array, for example. A place is any number the
    // caller gives; the text last taken there is checked first, which stays in the cache where
    // the memo's slots, spread over all texts, do not.
    QString &take(const char *text, qint32 length, std::size_t place);

private:
    static constexpr std::size_t kShortText = 64;
    static constexpr std::size_t kSlotCount = 4096;
    static constexpr std::uint32_t kMostHits = 8;

    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t size = 0;
        std::uint32_t hits = 0;
        std::uint32_t generation = 0; // the slot is empty unless this is the memo's
        QString *kept = nullptr; // in the pool of the slot's generation
        char bytes[kShortText];
    };

    static constexpr std::size_t kShortPlaceText = 24;
    static constexpr std::size_t kPlaceCount = 2048;
    struct Place
    {
        std::uint32_t size = 0;
        std::uint32_t generation = 0; // the place is empty unless this is the memo's
        QString *kept = nullptr;
        char bytes[kShortPlaceText];
    };

    // The slot of a text of at most kShortText bytes, and whether it holds the text; the
    // text's hash goes to m_lastHash.
    Slot &slotFor(const char *text, std::size_t size, bool &holds);

    std::vector<Slot> m_slots;
    std::vector<Place> m_places;
    DictNodePool *m_pool = nullptr;
    std::uint32_t m_generation = 0;
    std::uint32_t m_lastHash = 0;
};

#endif // UTF8TEXTMEMO_H
