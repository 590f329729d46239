/*
 * Reads JSON text byte by byte, either to find where its syntax breaks or to rewrite integers too
 * large for the parser. The syntax check is a small state machine: run() drives it, while value(),
 * member() and afterValue() advance one shared position and return either the offset of a fault or
 * kNoFault. The rewriting pass does not check syntax; it tells strings from numbers, notes where
 * the long integers end and builds a copy from those places. Neither pass changes its input.
 */
#include "JsonScan.h"

#include <cstring>
#include <string>

namespace jsonscan {

namespace {

constexpr std::size_t kNoFault = std::string_view::npos;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One pass over the text with the grammar's states; containers open are kept on a stack of
// their closing brackets.
class SyntaxScan
{
public:
    explicit SyntaxScan(std::string_view json) : json(json) { }

    // Each step leaves either a finished value or a container just opened, and firstEntry tells
    // them apart. For "[1]", value() pushes the bracket, the first turn reads 1, the second closes
    // the array, and the third finds the stack empty and the text used up.
    std::size_t run()
    {
        std::size_t fault = value();
        while (fault == kNoFault) {
            if (firstEntry) {
                // Cleared before the call, because value() sets it again when the first entry is
                // itself a container, as in "[[1]]".
                firstEntry = false;
                fault = open.back() == '}' ? member() : value();
                continue;
            }
            skipSpace();
            // With no container open the document is complete, so anything but space is a fault:
            // in "1 2" it lies at offset 2.
            if (open.empty())
                return at < json.size() ? at : kNoFault;
            fault = afterValue();
        }
        return fault;
    }

private:
    void skipSpace()
    {
        while (at < json.size() && isSpace(json[at]))
            ++at;
    }

    // After a value inside a container: a comma and the next entry, or the closing bracket.
    std::size_t afterValue()
    {
        if (at == json.size())
            return at;
        // Comparing with the innermost closing bracket also catches mismatched pairs: in "[1}" the
        // brace is neither that bracket nor a comma, so offset 2 is reported.
        if (json[at] == open.back()) {
            open.pop_back();
            ++at;
            return kNoFault;
        }
        if (json[at] != ',')
            return at;
        ++at;
        // An entry must follow the comma. In "[1,]" value() meets the bracket, takes it for a
        // number and reports its offset, 3.
        return open.back() == '}' ? member() : value();
    }

    // A key, its colon and its value.
    std::size_t member()
    {
        skipSpace();
        if (at == json.size() || json[at] != '"')
            return at;
        if (const std::size_t fault = string(); fault != kNoFault)
            return fault;
        skipSpace();
        if (at == json.size() || json[at] != ':')
            return at;
        ++at;
        return value();
    }

    std::size_t value()
    {
        skipSpace();
        if (at == json.size())
            return at;
        switch (json[at]) {
        case '{':
        case '[': {
            const char closing = json[at] == '{' ? '}' : ']';
            ++at;
            skipSpace();
            // An empty container is finished here without touching the stack, which is why the
            // first entry may later be read without allowing for a closing bracket.
            if (at < json.size() && json[at] == closing) {
                ++at;
                return kNoFault;
            }
            // The first entry is read by run(), which keeps deep nesting off the call stack.
            open.push_back(closing);
            firstEntry = true;
            return kNoFault;
        }
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            // Bytes that start no value end up here too; digits() then reports them at their own
            // offset.
            return number();
        }
    }

    std::size_t literal(std::string_view word)
    {
        for (const char c : word) {
            if (at == json.size() || json[at] != c)
                return at;
            ++at;
        }
        return kNoFault;
    }

    // Expects to stand on the opening quote, whose offset is kept because an unclosed string is
    // reported there and not at the end of the text.
    std::size_t string()
    {
        const std::size_t start = at++;
        while (at < json.size()) {
            const auto c = static_cast<unsigned char>(json[at]);
            if (c == '"') {
                ++at;
                return kNoFault;
            }
            if (c < 0x20)
                return at;
            if (c != '\\') {
                ++at;
                continue;
            }
            if (++at == json.size())
                break;
            if (json[at] == 'u') {
                // Stops on the last of the four hex digits, and the step after the branch moves
                // past it. A wrong digit is reported at its own place.
                for (int i = 0; i < 4; ++i)
                    if (++at == json.size() || !isHex(json[at]))
                        return at == json.size() ? start : at;
            } else if (!std::strchr("\"\\/bfnrt", json[at]) || json[at] == '\0') {
                return at;
            }
            ++at;
        }
        return start;
    }

    std::size_t digits()
    {
        if (at == json.size() || !isDigit(json[at]))
            return at;
        while (at < json.size() && isDigit(json[at]))
            ++at;
        return kNoFault;
    }

    std::size_t number()
    {
        if (json[at] == '-')
            ++at;
        // Nothing may follow a leading zero but a fraction or an exponent. In "01" the number ends
        // after the 0, and the caller then reports the 1 as a fault.
        if (at < json.size() && json[at] == '0')
            ++at;
        else if (const std::size_t fault = digits(); fault != kNoFault)
            return fault;
        if (at < json.size() && json[at] == '.') {
            ++at;
            if (const std::size_t fault = digits(); fault != kNoFault)
                return fault;
        }
        if (at < json.size() && (json[at] == 'e' || json[at] == 'E')) {
            ++at;
            if (at < json.size() && (json[at] == '+' || json[at] == '-'))
                ++at;
            return digits();
        }
        return kNoFault;
    }

    std::string_view json;
    std::size_t at = 0;
    std::string open;
    bool firstEntry = false; // a container was just opened
};

// Whether the digits of an integer (no sign, no leading zeros) exceed limit, also digits.
bool exceeds(std::string_view digits, std::string_view limit)
{
    // Digits of equal length compare as text just as they do as numbers. The length must come
    // first, since as text "99" would be greater than "100".
    return digits.size() != limit.size() ? digits.size() > limit.size() : digits > limit;
}

} // namespace

std::size_t firstSyntaxFault(std::string_view json)
{
    return SyntaxScan(json).run();
}

// Finds the places first and copies afterwards, so a text without such integers costs no copy and
// leaves out untouched.
bool widenHugeIntegers(std::string_view json, std::size_t padding, std::vector<char> &out)
{
    // The magnitudes of the most negative int64 and the largest uint64: the parser reads
    // every integer between them.
    constexpr std::string_view kNegativeLimit = "9223372036854775808";
    constexpr std::string_view kPositiveLimit = "18446744073709551615";
    std::vector<std::size_t> ends; // where ".0" goes
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && !isDigit(c))
            continue;
        const bool negative = c == '-';
        const std::size_t first = negative ? i + 1 : i;
        std::size_t end = first;
        while (end < json.size() && isDigit(json[end]))
            ++end;
        const bool integer
            = end == json.size() || (json[end] != '.' && json[end] != 'e' && json[end] != 'E');
        const std::string_view magnitude = json.substr(first, end - first);
        // 18446744073709551615 stays as it is, while 18446744073709551616 gets ".0"; below zero
        // the change comes after -9223372036854775808. A lone minus and digits with a leading zero
        // are left for the parser to judge.
        if (integer && !magnitude.empty() && magnitude[0] != '0'
            && exceeds(magnitude, negative ? kNegativeLimit : kPositiveLimit))
            ends.push_back(end);
        // The rest of the number (fraction, exponent) holds no integer of its own.
        while (end < json.size()
            && (isDigit(json[end]) || (json[end] && std::strchr(".eE+-", json[end]))))
            ++end;
        // The loop adds one, so the scan goes on at end. At least one byte has been passed, so i
        // does not move back.
        i = end - 1;
    }
    if (ends.empty())
        return false;
    out.clear();
    out.reserve(json.size() + 2 * ends.size() + padding);
    std::size_t copied = 0;
    for (const std::size_t end : ends) {
        out.insert(out.end(), json.begin() + copied, json.begin() + end);
        out.push_back('.');
        out.push_back('0');
        copied = end;
    }
    out.insert(out.end(), json.begin() + copied, json.end());
    // The size of out now includes the padding, which must be subtracted to get the length of the
    // text.
    out.resize(out.size() + padding, '\0');
    return true;
}

} // namespace jsonscan
