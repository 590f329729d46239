#ifndef OPENFORMATS_BODYCURSOR_H
#define OPENFORMATS_BODYCURSOR_H

#include "ValueColumn.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Reading helpers shared by the point-cloud and mesh readers of our own.
namespace body {

// Copies count values of size bytes, spaced stride bytes apart in source, into target, and
// reverses the bytes of each when swap is set (a big-endian file on this little-endian host).
void gather(const char *source, std::size_t stride, std::size_t size, std::size_t count,
    unsigned char *target, bool swap);

// One field of fixed-size records: where it lies in a record and where its values go.
struct FieldTarget
{
    std::size_t offset;
    std::size_t size;
    unsigned char *target;
};

// Splits count records of stride bytes into their fields' columns. The records are taken in
// blocks that stay in the cache while each field of the block is copied, so the file's bytes
// come from memory once however many fields a record has.
void gatherRecords(const char *source, std::size_t stride, std::size_t count,
    const std::vector<FieldTarget> &fields, bool swap);

// Stores one value read from text into the column's slot i; false when it does not fit the
// column's element type. Reals accept nan and inf, which stay values.
bool storeText(ValueColumn &column, std::size_t i, std::string_view token);

// Splits text into lines without their line end (\n or \r\n).
class LineReader
{
public:
    explicit LineReader(std::string_view text) : rest(text) { }
    bool next(std::string_view &line);
    std::size_t lineNumber() const { return number; }
    std::size_t offset(std::string_view whole) const
    {
        return static_cast<std::size_t>(rest.data() - whole.data());
    }
    std::string_view remaining() const { return rest; }

private:
    std::string_view rest;
    std::size_t number = 0;
};

// Splits a line into tokens at blanks, tabs and, when commas is set, commas.
class Tokens
{
public:
    explicit Tokens(std::string_view line, bool commas = false) : rest(line), commas(commas) { }
    bool next(std::string_view &token);

private:
    bool isSeparator(char c) const
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || (commas && c == ',');
    }

    std::string_view rest;
    bool commas;
};

// The text without blanks, tabs and line ends at either end.
std::string_view trimmed(std::string_view text);

bool parseUnsigned(std::string_view token, std::uint64_t &value);
bool parseReal(std::string_view token, double &value);

} // namespace body

#endif // OPENFORMATS_BODYCURSOR_H
