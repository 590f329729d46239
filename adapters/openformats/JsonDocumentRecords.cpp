// The batched walk of a JSON document: records of children and values with the same texts as
// the per-node functions, but in UTF-8 and, where the document holds the text itself (keys,
// string values), pointing into the document instead of being copied.
#include "JsonDocument.h"

#include "TextConversion.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Appends to a byte buffer while counting code points, which is what the summary limit
// counts. The texts appended are well-formed UTF-8: the parser has checked the document. With
// escapeZeros, a zero is written as the six characters \u0000, as the per-node texts, which end
// at their first zero, write it.
class Utf8Text
{
public:
    // Texts written one after another share the buffer, so the start is noted here and offset()
    // and length() describe the part added since. One text must be finished before the next is
    // begun, or the first would count the other's bytes as its own.
    Utf8Text(std::string &bytes, bool escapeZeros)
        : bytes(bytes), start(bytes.size()), escapeZeros(escapeZeros)
    { }

    // Code points, to be held against the summary limit, whereas length() gives the bytes that go
    // into a record. A text of one ellipsis has size 1 and length 3.
    std::size_t size() const { return codePoints; }
    std::size_t offset() const { return start; }
    std::size_t length() const { return bytes.size() - start; }

    void push(char ascii)
    {
        bytes.push_back(ascii);
        ++codePoints;
    }
    void appendAscii(const char *ascii, std::size_t count)
    {
        bytes.append(ascii, count);
        codePoints += count;
    }
    void appendEllipsis()
    {
        bytes.append("\xE2\x80\xA6"); // U+2026
        ++codePoints;
    }
    // Appends at most maxCodePoints code points; returns whether all of utf8 fitted. An escaped
    // zero is written whole or not at all.
    bool appendUtf8(std::string_view utf8, std::size_t maxCodePoints)
    {
        if (!escapeZeros) [[likely]]
            return appendPlainUtf8(utf8, maxCodePoints);
        constexpr std::string_view kEscapedZero = "\\u0000";
        const std::size_t before = codePoints;
        // The room left of maxCodePoints, held at zero so that the unsigned subtraction cannot
        // wrap round to a huge value.
        const auto left = [&] {
            return maxCodePoints - std::min(maxCodePoints, codePoints - before);
        };
        for (std::size_t zero = utf8.find('\0'); zero != std::string_view::npos;
             zero = utf8.find('\0')) {
            // With room for 8 and a text of "abc", a zero and "d", abc goes in and leaves 5, too
            // few for the six characters of the escape. The text then ends at abc, and false tells
            // the caller that it was cut.
            if (!appendPlainUtf8(utf8.substr(0, zero), left()) || left() < kEscapedZero.size())
                return false;
            appendAscii(kEscapedZero.data(), kEscapedZero.size());
            utf8.remove_prefix(zero + 1);
        }
        return appendPlainUtf8(utf8, left());
    }

    // The byte length of the first maxCodePoints code points of utf8; adds their count.
    static std::size_t prefixBytes(
        std::string_view utf8, std::size_t maxCodePoints, std::size_t &counted)
    {
        std::size_t i = 0;
        std::size_t taken = 0;
        while (i < utf8.size() && taken < maxCodePoints) {
            const auto lead = static_cast<unsigned char>(utf8[i]);
            // The lead byte alone gives the length of a code point, so i has to stand at the start
            // of one. For "a" followed by U+20AC the steps are 1 and 3: two code points, 4 bytes.
            i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            ++taken;
        }
        counted += taken;
        return std::min(i, utf8.size());
    }

private:
    bool appendPlainUtf8(std::string_view utf8, std::size_t maxCodePoints)
    {
        // An empty text counts as fitted even with no room left, since its end is also its size.
        const std::size_t end = prefixBytes(utf8, maxCodePoints, codePoints);
        bytes.append(utf8.data(), end);
        return end == utf8.size();
    }

    std::string &bytes;
    std::size_t start;
    bool escapeZeros;
    std::size_t codePoints = 0;
};

// Whether a text of the document must be written with its zeros escaped rather than handed out
// as the document's own bytes.
bool holdsZero(bool zerosPossible, std::string_view utf8)
{
    // The flag is tested first, which spares documents without zeros the search through the text.
    return zerosPossible && utf8.find('\0') != std::string_view::npos;
}

void appendNumber(Utf8Text &out, VxValueType type, std::int64_t integer, double real)
{
    char buffer[32];
    if (type == VxValueType::Integer)
        out.appendAscii(buffer, text::formatInt(integer, buffer));
    else
        out.appendAscii(buffer, text::formatReal(real, buffer));
}

std::int32_t clampCount(std::size_t count)
{
    // A greater length would not fit the signed 32-bit field of the record.
    return static_cast<std::int32_t>(std::min<std::size_t>(count, 0x7FFFFFFF));
}

} // namespace

// Fills up to maxCount records from the children that start at firstChild, which lie side by side
// in nodes from node.first on. It works in two passes: fill writes the generated texts into one
// buffer and notes their offsets, then the pointers are set. The buffer may move while it grows,
// so a pointer taken during the first pass could dangle.
template <typename Record, typename Fill>
std::int32_t JsonDocument::fillChildRecords(const JsonNode &node, std::int32_t firstChild,
    std::int32_t maxCount, Record *records, RecordTexts &texts, Fill &&fill) const
{
    // A start past the end yields nothing: with 5 children and firstChild 7, the minimum is 5 and
    // 0 are available.
    const std::int32_t available = node.childCount() - std::min(firstChild, node.childCount());
    const std::int32_t filled = std::min(available, maxCount);
    // From here on, generated texts handed out by an earlier call with the same RecordTexts no
    // longer hold. Texts that point into the document are not affected.
    texts.texts.clear();
    texts.generated.clear();
    for (std::int32_t i = 0; i < filled; ++i)
        fill(nodes[node.first + std::uint32_t(firstChild + i)], records[i]);
    // For a first child at index 0 holding two values, the label "[0]" lies at offset 0,
    // "tuple[2]" at 3 and the summary at 11. The texts have no terminator between them, so readers
    // must go by the lengths.
    for (const auto &[text, offset] : texts.generated)
        *text = texts.texts.data() + offset;
    return filled;
}

std::int32_t JsonDocument::JsonNode::childRecords(
    std::int32_t firstChild, std::int32_t maxCount, VxNodeRecord *records) const
{
    const JsonDocument &doc = document();
    // This buffer belongs to the document, not to the node. The generated texts last until the
    // next call, on any of its nodes, that fills the same buffer; childValueRecords() without a
    // buffer argument does so too.
    RecordTexts &texts = doc.childTexts;
    return doc.fillChildRecords(*this, firstChild, maxCount, records, texts,
        [&](const JsonNode &child, VxNodeRecord &record) { doc.fillRecord(child, record, texts); });
}

std::int32_t JsonDocument::JsonNode::childValueRecords(
    std::int32_t firstChild, std::int32_t maxCount, VxNodeValueRecord *records) const
{
    return childValueRecords(firstChild, maxCount, records, document().childTexts);
}

// With a buffer of the caller's own, the texts of earlier calls that used the document's buffer
// stay intact.
std::int32_t JsonDocument::JsonNode::childValueRecords(std::int32_t firstChild,
    std::int32_t maxCount, VxNodeValueRecord *records, RecordTexts &texts) const
{
    const JsonDocument &doc = document();
    return doc.fillChildRecords(*this, firstChild, maxCount, records, texts,
        [&](const JsonNode &child, VxNodeValueRecord &record) {
            doc.fillRecord(child, record.node, texts);
            // Type -1 marks a child without exactly one value, be it a dict or a tuple. The value
            // is read only after the count is checked, because first is an index into values for
            // nodes that hold values but into nodes for a dict.
            record.value = VxValueRecord{-1, 0, nullptr, 0, 0.0};
            if (record.node.valueCount == 1)
                doc.fillValueRecord(doc.values[child.first], record.value, texts);
        });
}

void JsonDocument::fillRecord(const JsonNode &node, VxNodeRecord &record, RecordTexts &texts) const
{
    // The handle is the address of the node itself, so it is good only as long as the node stays
    // where it is in memory.
    record.handle = const_cast<JsonNode *>(&node);
    record.kind = std::int32_t(node.kind());
    record.segmentKind = node.indexChild ? 1 : 0;
    record.pathIndex = node.pathIndex();
    record.childCount = node.childCount();
    record.valueCount = node.valueCount();
    record.totalCount = node.totalCount();
    record.truncated = record.valueCount < record.totalCount ? 1 : 0;

    const bool zerosPossible = scratch.mayHoldZeros();
    // Writes a text into the shared buffer and registers the record's pointer field for
    // fillChildRecords() to set. The length is final at once, but the pointer stays null until
    // then, so records must not be moved in between.
    auto generate = [&](const char *&text, std::int32_t &length, auto &&write) {
        Utf8Text out(texts.texts, zerosPossible);
        write(out);
        texts.generated.emplace_back(&text, out.offset());
        text = nullptr;
        length = clampCount(out.length());
    };
    // keyLengthOrIndex has two meanings, and indexChild decides which: the index of an array
    // element, giving a label such as "[7]", or the byte length of key.
    if (node.indexChild) {
        generate(record.label, record.labelLength, [&](Utf8Text &out) {
            char buffer[24];
            out.push('[');
            out.appendAscii(buffer, text::formatInt(node.keyLengthOrIndex, buffer));
            out.push(']');
        });
    } else if (node.key && holdsZero(zerosPossible, {node.key, node.keyLengthOrIndex})) {
        generate(record.label, record.labelLength, [&](Utf8Text &out) {
            out.appendUtf8({node.key, node.keyLengthOrIndex}, std::string_view::npos);
        });
    } else {
        record.label = node.key ? node.key : "";
        record.labelLength = node.key ? clampCount(node.keyLengthOrIndex) : 0;
    }

    const bool isDict = node.kind() == DictNodeKind::Container;
    // Set for a node that is no dict and has exactly one value, which is then shown as a plain
    // value. With none or several values it stays null and the node is labelled a tuple,
    // "tuple[0]" when empty.
    const Value *single = !isDict && node.count == 1 ? &values[node.first] : nullptr;
    if (isDict || single) {
        const char *type = isDict                  ? "dict"
            : single->type == VxValueType::Integer ? "integer"
            : single->type == VxValueType::Real    ? "real"
                                                   : "string";
        record.typeLabel = type;
        record.typeLabelLength = clampCount(std::char_traits<char>::length(type));
    } else {
        generate(record.typeLabel, record.typeLabelLength, [&](Utf8Text &out) {
            char buffer[24];
            out.appendAscii("tuple[", 6);
            out.appendAscii(buffer, text::formatInt(node.count, buffer));
            out.push(']');
        });
    }

    // A string value that fits the summary is its own summary, in the document's bytes.
    if (single && single->type == VxValueType::String
        && !holdsZero(zerosPossible, {single->text, single->length})) {
        const std::string_view whole(single->text, single->length);
        std::size_t counted = 0;
        // Counting stops at the limit, so a very long string costs no more than a short one here.
        // A string of exactly kSummaryLimit code points still fits; a longer one falls through to
        // be copied in part and given an ellipsis.
        if (Utf8Text::prefixBytes(whole, kSummaryLimit, counted) == whole.size()) {
            record.valueSummary = single->text;
            record.valueSummaryLength = clampCount(single->length);
            return;
        }
    }
    // The same texts as JsonNode::valueSummary().
    generate(record.valueSummary, record.valueSummaryLength, [&](Utf8Text &out) {
        // Returns false when a string had to be cut. Numbers ignore the room and are written
        // whole, as half a number would read as another one.
        const auto append = [&](const Value &value, std::size_t room) {
            if (value.type == VxValueType::String)
                return out.appendUtf8(std::string_view(value.text, value.length), room);
            appendNumber(out, value.type, value.integer, value.real);
            return true;
        };
        // A dict made from an array has nothing but indexes for keys, so its size is shown
        // instead: "1 entry" or "3 entries".
        if (isDict && node.fromArray) {
            char buffer[24];
            out.appendAscii(buffer, text::formatInt(node.count, buffer));
            node.count == 1 ? out.appendAscii(" entry", 6) : out.appendAscii(" entries", 8);
            return;
        }
        if (single) {
            if (!append(*single, kSummaryLimit))
                out.appendEllipsis();
            return;
        }
        out.push(isDict ? '{' : '[');
        for (std::uint32_t i = 0; i < node.count; ++i) {
            if (i > 0)
                out.appendAscii(", ", 2);
            // Brackets, separators and numbers are written without regard to the limit, so the
            // size may already be past it; the room is then zero.
            const std::size_t room = kSummaryLimit > out.size() ? kSummaryLimit - out.size() : 0;
            const JsonNode &child = nodes[node.first + i];
            const bool fitted = isDict
                ? out.appendUtf8(std::string_view(child.key, child.keyLengthOrIndex), room)
                : append(values[node.first + i], room);
            // If the limit were 5, the keys abc and de would give "{abc, …}": the brace and abc
            // make 4, the comma and space bring it to 6, and no room is left for de. The second
            // condition stops the list when an entry fits but fills the limit and more follow.
            if (!fitted || (out.size() >= kSummaryLimit && i + 1 < node.count)) {
                out.appendEllipsis();
                break;
            }
        }
        // Reached after a cut as well, so the brackets still pair up. The ellipsis and this
        // bracket may carry the summary past the limit.
        out.push(isDict ? '}' : ']');
    });
}

void JsonDocument::fillValueRecord(
    const Value &value, VxValueRecord &record, RecordTexts &texts) const
{
    // Resets the whole record first, so that the fields which do not belong to this type hold zero
    // or null rather than what the caller's memory held.
    record = VxValueRecord{std::int32_t(value.type), 0, nullptr, 0, 0.0};
    if (value.type == VxValueType::String
        && holdsZero(scratch.mayHoldZeros(), {value.text, value.length})) {
        // The value is written in full, without the summary limit: "a", a zero and "b" become 8
        // bytes. The text pointer stays null until the caller's loop over generated sets it.
        Utf8Text out(texts.texts, true);
        out.appendUtf8({value.text, value.length}, std::string_view::npos);
        texts.generated.emplace_back(&record.text, out.offset());
        record.textLength = clampCount(out.length());
    } else if (value.type == VxValueType::String) {
        record.text = value.text;
        record.textLength = clampCount(value.length);
    } else if (value.type == VxValueType::Integer) {
        record.intValue = value.integer;
    } else {
        record.realValue = value.real;
    }
}

std::int32_t JsonDocument::JsonNode::valueRecords(
    std::int32_t firstValue, std::int32_t maxCount, VxValueRecord *records) const
{
    // A buffer apart from childTexts, so that reading values leaves the texts of child records in
    // place.
    return valueRecords(firstValue, maxCount, records, document().valueTexts);
}

std::int32_t JsonDocument::JsonNode::valueRecords(std::int32_t firstValue, std::int32_t maxCount,
    VxValueRecord *records, RecordTexts &texts) const
{
    const std::int32_t available = valueCount() - std::min(firstValue, valueCount());
    const std::int32_t filled = std::min(available, maxCount);
    const JsonDocument &doc = document();
    texts.texts.clear();
    texts.generated.clear();
    for (std::int32_t i = 0; i < filled; ++i)
        doc.fillValueRecord(doc.values[first + std::uint32_t(firstValue + i)], records[i], texts);
    for (const auto &[text, offset] : texts.generated)
        *text = texts.texts.data() + offset;
    return filled;
}
