/*
 * Converts between UTF-8 and wide text and writes numbers as ASCII digits. Decoding rests on
 * decodeOne, which judges a single sequence: decodeUtf8 puts U+FFFD where it refuses, and
 * firstInvalidUtf8 reports the place instead. appendUtf8 and fromUtf8 wrap decodeUtf8 with a
 * string of the right size. The number formatters fill a buffer of the caller's and return a
 * length, without a terminating zero.
 */
#include "TextConversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace text {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Decodes one sequence starting at bytes[i]; returns its length, or 0 when malformed.
std::size_t decodeOne(std::string_view bytes, std::size_t i, char32_t &codePoint)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // C0 and C1 could only begin overlong forms, F5 and above would exceed U+10FFFF, and 80 to BF
    // are continuation bytes, so none of them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as malformed.
    if (i + length > bytes.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The minimum refuses overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates written
    // as UTF-8, such as ED A0 80 for U+D800, are refused here too.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::size_t decodeUtf8(
    std::string_view utf8, std::size_t maxCodePoints, wchar_t *target, bool &complete)
{
    // Runs of ASCII, the common case for keys and values, are widened eight bytes at a time.
    const std::size_t room = std::min(utf8.size(), maxCodePoints);
    const char *bytes = utf8.data();
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < utf8.size() && written < room) {
        if (i + 8 <= utf8.size() && written + 8 <= room) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            // The mask tests the top bit of all eight bytes at once, so the byte order of the
            // machine does not matter. One non-ASCII byte sends the loop to the single steps
            // below.
            if ((word & 0x8080808080808080ull) == 0) {
                for (std::size_t k = 0; k < 8; ++k)
                    target[written + k] = static_cast<wchar_t>(bytes[i + k]);
                written += 8;
                i += 8;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            target[written++] = static_cast<wchar_t>(byte);
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = decodeOne(utf8, i, codePoint);
        target[written++] = length ? static_cast<wchar_t>(codePoint) : kReplacement;
        // A malformed sequence advances by one byte only, so a valid character right after it is
        // kept: E2 82 41 gives two U+FFFD and then A. Since each code point written uses up at
        // least one byte, the output never outgrows room.
        i += length ? length : 1;
    }
    complete = i == utf8.size();
    return written;
}

bool appendUtf8(std::wstring &out, std::string_view utf8, std::size_t maxCodePoints)
{
    // Never more code points than bytes: size once, write through a pointer, trim at the end.
    const std::size_t start = out.size();
    out.resize(start + std::min(utf8.size(), maxCodePoints));
    bool complete = false;
    // The second resize only shrinks, cutting off the places that multi-byte sequences left
    // unused.
    out.resize(start + decodeUtf8(utf8, maxCodePoints, out.data() + start, complete));
    return complete;
}

std::wstring fromUtf8(std::string_view utf8)
{
    std::wstring out;
    out.reserve(utf8.size());
    appendUtf8(out, utf8);
    return out;
}

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        auto cp = static_cast<char32_t>(c);
        // Keeps the output well-formed UTF-8. A negative wchar_t becomes a huge char32_t in the
        // cast and is replaced here as well.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = kReplacement;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // U+00E9 gives C3 A9: the upper bits, 3, go into the lead and the lower six, 0x29,
            // into the continuation byte.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string toUtf8(const VxChar *text)
{
    return text ? toUtf8(std::wstring_view(text)) : std::string();
}

std::size_t formatInt(std::int64_t value, char *buffer)
{
    // The longest result, that of the smallest 64-bit integer, has 20 characters, so to_chars
    // cannot run out of room.
    return static_cast<std::size_t>(std::to_chars(buffer, buffer + 24, value).ptr - buffer);
}

std::size_t formatReal(double value, char *buffer)
{
    if (std::isnan(value)) {
        std::memcpy(buffer, "nan", 3);
        return 3;
    }
    if (std::isinf(value)) {
        std::memcpy(buffer, value < 0 ? "-inf" : "inf", value < 0 ? 4 : 3);
        return value < 0 ? 4 : 3;
    }
    if (value == 0.0) {
        buffer[0] = '0'; // Qt shows negative zero as 0 as well
        return 1;
    }
    char *const end = std::to_chars(buffer, buffer + 32, value).ptr;
    // Text with a point or an exponent, such as 0.1 or 1e+23, is already in its final form; only
    // plain digits go on.
    for (const char *p = buffer; p < end; ++p) {
        if (*p == 'e' || *p == '.')
            return static_cast<std::size_t>(end - buffer);
    }

    // A large whole number: to_chars prints every exact digit, Qt pads the shortest
    // round-trip digits with zeros instead.
    char scientific[32];
    char *const sciEnd
        = std::to_chars(scientific, scientific + 32, value, std::chars_format::scientific).ptr;
    const char *exponent = static_cast<const char *>(
        std::memchr(scientific, 'e', static_cast<std::size_t>(sciEnd - scientific)));
    // The exponent ends at sciEnd: the buffer is not zero-terminated.
    const char *powerBegin = exponent + 1;
    // from_chars accepts a minus sign but no plus, so the plus has to be skipped.
    if (*powerBegin == '+')
        ++powerBegin;
    int power = 0;
    std::from_chars(powerBegin, sciEnd, power);
    char *out = buffer;
    for (const char *p = scientific; p < exponent; ++p) {
        if (*p != '.')
            *out++ = *p;
    }
    // For 1200 the scientific form is 1.2e+03: the digits 12 are copied, power is 3, and the loop
    // adds zeros for k = 2 and 3. The minus sign is copied too but is no digit, hence the
    // correction.
    const int digits = static_cast<int>(out - buffer) - (value < 0 ? 1 : 0);
    for (int k = digits; k <= power; ++k)
        *out++ = '0';
    return static_cast<std::size_t>(out - buffer);
}

void appendAscii(std::wstring &out, const char *ascii, std::size_t length)
{
    const std::size_t start = out.size();
    out.resize(start + length);
    // Going through unsigned char keeps a byte above 0x7F from turning into a negative wide
    // character.
    for (std::size_t i = 0; i < length; ++i)
        out[start + i] = static_cast<unsigned char>(ascii[i]);
}

void appendAscii(std::wstring &out, std::string_view ascii)
{
    appendAscii(out, ascii.data(), ascii.size());
}

// Uses the same test as decodeUtf8, so npos means that decoding the bytes replaces nothing. For a
// broken sequence the offset is that of its lead byte.
std::size_t firstInvalidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t codePoint = 0;
        const std::size_t length = decodeOne(bytes, i, codePoint);
        if (length == 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

} // namespace text
