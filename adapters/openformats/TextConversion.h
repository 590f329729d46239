#ifndef OPENFORMATS_TEXTCONVERSION_H
#define OPENFORMATS_TEXTCONVERSION_H

#include "VxAdapterApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Conversions between the UTF-8 the libraries speak and the UTF-32 of the adapter contract,
// and the number notation the viewer uses for values.
namespace text {

// Appends UTF-8 as UTF-32; a malformed sequence becomes U+FFFD instead of being skipped.
// Stops after maxCodePoints code points and returns whether everything fitted.
bool appendUtf8(
    std::wstring &out, std::string_view utf8, std::size_t maxCodePoints = std::string_view::npos);
// Writes at most min(utf8.size(), maxCodePoints) code points to target and returns how many;
// complete tells whether all of utf8 was used.
std::size_t decodeUtf8(
    std::string_view utf8, std::size_t maxCodePoints, wchar_t *target, bool &complete);
std::wstring fromUtf8(std::string_view utf8);
std::string toUtf8(const VxChar *text);
std::string toUtf8(std::wstring_view text);

// The shortest text that reads back to the same double, in the form Qt's QVariant uses.
std::size_t formatReal(double value, char *buffer); // buffer holds at least 32 chars
std::size_t formatInt(std::int64_t value, char *buffer); // buffer holds at least 24 chars

void appendAscii(std::wstring &out, const char *ascii, std::size_t length);
void appendAscii(std::wstring &out, std::string_view ascii);

// The offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t firstInvalidUtf8(std::string_view bytes);

} // namespace text

#endif // OPENFORMATS_TEXTCONVERSION_H
