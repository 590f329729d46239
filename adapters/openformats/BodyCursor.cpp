/*
 * Moves numbers from a file's bytes or text into typed arrays. Binary records enter through
 * gatherRecords, which hands each field of each block to gather. Text is cut by LineReader into
 * lines and by Tokens into tokens, and storeText parses a token as the column's element type.
 * Lines and tokens are views into the caller's text, so that text must outlive them. The caller
 * also sizes the source and the target, since the copies take the counts as given.
 */
#include "BodyCursor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace body {
namespace {

// Size is a template parameter so that memcpy has a constant length, which compilers can turn into
// a plain load and store. It also allows values at unaligned addresses, which packed records have.
template <std::size_t Size>
void gatherSized(
    const char *source, std::size_t stride, std::size_t count, unsigned char *target, bool swap)
{
    if (!swap) {
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(target + i * Size, source + i * stride, Size);
        return;
    }
    // Mirrors the bytes within a value: with Size 4, target byte 0 comes from source byte 3 and
    // byte 3 from byte 0.
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t b = 0; b < Size; ++b)
            target[i * Size + b] = static_cast<unsigned char>(source[i * stride + Size - 1 - b]);
    }
}

// The integer parse comes first because a double holds whole numbers exactly only up to 2^53. The
// detour through a real also takes "+7", whose sign from_chars rejects. "1.5" fails the floor test
// and "300" the range test of an 8-bit column; nan differs from its own floor, and inf exceeds the
// maximum.
template <typename T> bool storeInteger(ValueColumn &column, std::size_t i, std::string_view token)
{
    T value{};
    const char *end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end) {
        // Integers written as reals (1.0) are common; take them when they are whole.
        double real = 0;
        if (!parseReal(token, real) || real != std::floor(real)
            || real < double(std::numeric_limits<T>::min())
            || real > double(std::numeric_limits<T>::max()))
            return false;
        value = static_cast<T>(real);
    }
    std::memcpy(column.data() + i * sizeof(T), &value, sizeof(T));
    return true;
}

} // namespace

void gather(const char *source, std::size_t stride, std::size_t size, std::size_t count,
    unsigned char *target, bool swap)
{
    switch (size) {
    case 1:
        // A single byte has no order, so swap is dropped.
        gatherSized<1>(source, stride, count, target, false);
        break;
    case 2:
        gatherSized<2>(source, stride, count, target, swap);
        break;
    case 4:
        gatherSized<4>(source, stride, count, target, swap);
        break;
    case 8:
        gatherSized<8>(source, stride, count, target, swap);
        break;
    // Other sizes copy nothing and leave the target as it was.
    default:
        break;
    }
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text has to leave here, as substr would throw on a start of npos.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void gatherRecords(const char *source, std::size_t stride, std::size_t count,
    const std::vector<FieldTarget> &fields, bool swap)
{
    constexpr std::size_t kBlockBytes = 64 * 1024;
    // Records per block: a stride of 16 gives 65536 / 16 = 4096. Records longer than a block go
    // one at a time, and a stride of 0 counts as 1 so that nothing is divided by zero.
    const std::size_t block
        = std::max<std::size_t>(1, kBlockBytes / std::max<std::size_t>(stride, 1));
    for (std::size_t first = 0; first < count; first += block) {
        // The last block may be short: 10000 records in blocks of 4096 go as 4096, 4096 and 1808.
        const std::size_t n = std::min(block, count - first);
        for (const FieldTarget &field : fields)
            gather(source + first * stride + field.offset, stride, field.size, n,
                field.target + first * field.size, swap);
    }
}

// The whole token must be digits: "12x" and "-1" are refused. For "12x" the value has already been
// set to 12, so use it only when the result is true.
bool parseUnsigned(std::string_view token, std::uint64_t &value)
{
    const char *end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value);
    return !token.empty() && result.ec == std::errc() && result.ptr == end;
}

bool parseReal(std::string_view token, double &value)
{
    // from_chars does not accept a leading plus sign, which text files do contain.
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    const char *end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value);
    return !token.empty() && result.ec == std::errc() && result.ptr == end;
}

bool storeText(ValueColumn &column, std::size_t i, std::string_view token)
{
    using Element = ValueColumn::Element;
    switch (column.element()) {
    case Element::Int8:
        return storeInteger<std::int8_t>(column, i, token);
    case Element::UInt8:
        return storeInteger<std::uint8_t>(column, i, token);
    case Element::Int16:
        return storeInteger<std::int16_t>(column, i, token);
    case Element::UInt16:
        return storeInteger<std::uint16_t>(column, i, token);
    case Element::Int32:
        return storeInteger<std::int32_t>(column, i, token);
    case Element::UInt32:
        return storeInteger<std::uint32_t>(column, i, token);
    case Element::Int64:
        return storeInteger<std::int64_t>(column, i, token);
    case Element::UInt64:
        return storeInteger<std::uint64_t>(column, i, token);
    case Element::Float32: {
        double value = 0;
        if (!parseReal(token, value))
            return false;
        const float narrow = static_cast<float>(value);
        std::memcpy(column.data() + i * sizeof(float), &narrow, sizeof(float));
        return true;
    }
    case Element::Float64: {
        double value = 0;
        if (!parseReal(token, value))
            return false;
        std::memcpy(column.data() + i * sizeof(double), &value, sizeof(double));
        return true;
    }
    case Element::Text:
        return false;
    }
    return false;
}

// A final line end does not produce an extra empty line: "a\n" is one line, while "a\n\nb" is "a",
// an empty line and "b".
bool LineReader::next(std::string_view &line)
{
    if (rest.empty())
        return false;
    const std::size_t end = rest.find('\n');
    line = rest.substr(0, end);
    // The rest stays inside the text also after its last line, so that offset() is the text's
    // length there and not the distance to a null pointer.
    rest = rest.substr(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Counted after the line is taken, so lineNumber() names the line just returned, starting at
    // 1.
    ++number;
    return true;
}

// A run of separators counts as one, so "1,,2" split at commas gives two tokens and no empty one
// between them.
bool Tokens::next(std::string_view &token)
{
    std::size_t start = 0;
    while (start < rest.size() && isSeparator(rest[start]))
        ++start;
    if (start == rest.size()) {
        rest = {};
        return false;
    }
    std::size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end]))
        ++end;
    token = rest.substr(start, end - start);
    // The separator behind the token stays in rest; the next call skips it.
    rest.remove_prefix(end);
    return true;
}

} // namespace body
