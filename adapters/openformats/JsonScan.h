#ifndef OPENFORMATS_JSONSCAN_H
#define OPENFORMATS_JSONSCAN_H

#include <cstddef>
#include <string_view>
#include <vector>

// Plain byte scans of JSON text for what the parser does not tell.
namespace jsonscan {

// The offset of the first byte where json stops being valid JSON syntax (the end of the
// text when it is cut short; the opening quote of a string that is never closed), or npos
// when the syntax holds. UTF-8 is not checked, and nesting has no depth limit: the scan keeps
// its own stack, so that a fault far below the parser's depth limit is still found.
std::size_t firstSyntaxFault(std::string_view json);

// Integers beyond both ends of the 64-bit range, which the parser refuses, made reals by
// appending ".0" to them. Returns false when json holds none; otherwise out is json so
// widened, followed by padding zero bytes.
bool widenHugeIntegers(std::string_view json, std::size_t padding, std::vector<char> &out);

} // namespace jsonscan

#endif // OPENFORMATS_JSONSCAN_H
