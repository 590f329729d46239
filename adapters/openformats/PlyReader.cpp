/*
 * Parses a PLY header into a list of elements with typed properties, then reads the body that
 * follows in header order and hands the filled columns to the model. The header decides everything
 * about the body, which has no markers of its own, so elements and properties are kept in the
 * order they were declared. Text bodies are consumed as a stream of tokens shared by the elements,
 * binary bodies through a byte offset that each element advances. Declared counts are checked
 * against the file size before columns are allocated, and the columns are moved, not copied, into
 * the attributes at the end.
 */
#include "PlyReader.h"

#include "BodyCursor.h"
#include "TextConversion.h"

#include <algorithm>
#include <limits>

namespace {

using Element = ValueColumn::Element;

enum class Encoding { Ascii, BinaryLittle, BinaryBig };

// For a list, type is the type of the entries and countType that of the length stored ahead of
// them; a scalar leaves countType, lengths and used alone. "property list uchar int idx" gives
// countType UInt8 and type Int32.
struct Property
{
    std::string name;
    Element type = Element::Float32;
    bool isList = false;
    Element countType = Element::UInt8;
    ValueColumn values;
    ValueColumn lengths; // of each record's list
    // May be smaller than values.size() while reading, because growList reserves ahead;
    // attributesOf cuts the surplus.
    std::size_t used = 0; // list entries stored so far
};

struct PlyElement
{
    std::string name;
    std::uint64_t count = 0;
    // In header order, which is also the order of the values within a record.
    std::vector<Property> properties;
    bool hasList() const
    {
        return std::any_of(
            properties.begin(), properties.end(), [](const Property &p) { return p.isList; });
    }
    // Bytes of a record with its lists empty: a list contributes only its length field. Without
    // lists this is the exact record size, with lists the smallest possible one.
    std::size_t fixedSize() const
    {
        std::size_t size = 0;
        for (const Property &p : properties)
            size += ValueColumn::elementSize(p.isList ? p.countType : p.type);
        return size;
    }
};

// The encoding is kept twice: as the enum that selects the reader and as the spelling in the file,
// which becomes a fact of the model.
struct Header
{
    Encoding encoding = Encoding::Ascii;
    std::string encodingName;
    std::string version;
    std::vector<std::wstring> comments;
    std::vector<std::wstring> objInfo;
    std::vector<PlyElement> elements;
};

// Accepts both the C-style and the sized spelling of a type, so "uchar" and "uint8" give the same
// element type. The match is exact, and type stays untouched when nothing matches.
bool typeOf(std::string_view name, Element &type)
{
    static const struct
    {
        const char *name;
        Element type;
    } kTypes[] = {{"char", Element::Int8}, {"int8", Element::Int8}, {"uchar", Element::UInt8},
        {"uint8", Element::UInt8}, {"short", Element::Int16}, {"int16", Element::Int16},
        {"ushort", Element::UInt16}, {"uint16", Element::UInt16}, {"int", Element::Int32},
        {"int32", Element::Int32}, {"uint", Element::UInt32}, {"uint32", Element::UInt32},
        {"float", Element::Float32}, {"float32", Element::Float32}, {"double", Element::Float64},
        {"float64", Element::Float64}};
    for (const auto &entry : kTypes) {
        if (name == entry.name) {
            type = entry.type;
            return true;
        }
    }
    return false;
}

std::string at(std::size_t line)
{
    return " (header line " + std::to_string(line) + ")";
}

// Takes the text from the line rather than from tokens, so that spacing inside a comment survives;
// only the blanks between keyword and text are dropped.
std::wstring restOf(std::string_view line, std::string_view keyword)
{
    // remove_prefix beyond the end of a view is undefined, hence the minimum.
    line.remove_prefix(std::min(line.size(), keyword.size()));
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return text::fromUtf8(line);
}

// Expects the keyword "property" to have been consumed from tokens already. The property joins the
// element declared last, so it is an error for one to come before any element.
bool parseProperty(body::Tokens &tokens, std::size_t lineNumber, Header &header, std::string &error)
{
    if (header.elements.empty()) {
        error = "The PLY header names a property before any element" + at(lineNumber);
        return false;
    }
    Property property;
    std::string_view word;
    std::string_view name;
    if (!tokens.next(word)) {
        error = "The PLY header has a property without a type" + at(lineNumber);
        return false;
    }
    if (word == "list") {
        std::string_view countName;
        std::string_view itemName;
        property.isList = true;
        if (!tokens.next(countName) || !tokens.next(itemName) || !tokens.next(name)) {
            error = "The PLY header has an incomplete list property" + at(lineNumber);
            return false;
        }
        // A length is later read as an integer, so floating-point count types are refused here
        // along with unknown names.
        if (!typeOf(countName, property.countType) || !typeOf(itemName, property.type)
            || property.countType == Element::Float32 || property.countType == Element::Float64) {
            error = "The PLY header has a list property of unknown types " + std::string(countName)
                + " and " + std::string(itemName) + at(lineNumber);
            return false;
        }
    } else {
        if (!typeOf(word, property.type)) {
            error = "The PLY header has a property of unknown type " + std::string(word)
                + at(lineNumber);
            return false;
        }
        if (!tokens.next(name)) {
            error = "The PLY header has a property without a name" + at(lineNumber);
            return false;
        }
    }
    property.name = std::string(name);
    header.elements.back().properties.push_back(std::move(property));
    return true;
}

bool parseHeader(std::string_view file, Header &header, std::size_t &bodyStart, std::string &error)
{
    body::LineReader lines(file);
    std::string_view line;
    if (!lines.next(line) || line != "ply") {
        error = "Not a PLY file: it does not start with the line ply";
        return false;
    }
    // The format line may stand anywhere in the header; its presence is tested only at end_header.
    bool haveFormat = false;
    while (lines.next(line)) {
        body::Tokens tokens(line);
        std::string_view keyword;
        if (!tokens.next(keyword))
            continue;
        const std::size_t number = lines.lineNumber();
        if (keyword == "end_header") {
            if (!haveFormat) {
                error = "The PLY header has no format line";
                return false;
            }
            // The body begins right after the end_header line. A binary body is read from exactly
            // this byte, and the offset is set only on success.
            bodyStart = lines.offset(file);
            return true;
        }
        if (keyword == "comment") {
            header.comments.push_back(restOf(line, "comment"));
        } else if (keyword == "obj_info") {
            header.objInfo.push_back(restOf(line, "obj_info"));
        } else if (keyword == "format") {
            std::string_view encoding;
            std::string_view version;
            tokens.next(encoding);
            tokens.next(version);
            header.encodingName = std::string(encoding);
            header.version = std::string(version);
            if (encoding == "ascii") {
                header.encoding = Encoding::Ascii;
            } else if (encoding == "binary_little_endian") {
                header.encoding = Encoding::BinaryLittle;
            } else if (encoding == "binary_big_endian") {
                header.encoding = Encoding::BinaryBig;
            } else {
                error = "The PLY file has the unknown format " + header.encodingName + at(number);
                return false;
            }
            haveFormat = true;
        } else if (keyword == "element") {
            std::string_view name;
            std::string_view count;
            PlyElement element;
            // The count is not yet compared with the file size: the size of a record is known only
            // after the property lines that follow.
            if (!tokens.next(name) || !tokens.next(count)
                || !body::parseUnsigned(count, element.count)) {
                error
                    = "The PLY header has an element line without a name and a count" + at(number);
                return false;
            }
            element.name = std::string(name);
            header.elements.push_back(std::move(element));
        } else if (keyword == "property") {
            if (!parseProperty(tokens, number, header, error))
                return false;
        } else {
            // The word is cut to 40 characters to keep the message short when the header holds a
            // long run of other data.
            error = "The PLY header has the unknown line " + std::string(keyword).substr(0, 40)
                + at(number);
            return false;
        }
    }
    error = "The PLY header does not end with an end_header line";
    return false;
}

std::string tooMany(const PlyElement &element, std::size_t available)
{
    return "The PLY header declares " + std::to_string(element.count) + " " + element.name
        + " records, more than the " + std::to_string(available) + " bytes after the header hold";
}

// Checks the declared count against what is left of the file before anything is allocated.
bool checkCount(
    const PlyElement &element, std::size_t minimumRecord, std::size_t available, std::string &error)
{
    // Such records would take no bytes, so the size test below could not bound their number.
    if (element.properties.empty() && element.count > 0) {
        error = "The PLY element " + element.name + " declares " + std::to_string(element.count)
            + " records but no properties";
        return false;
    }
    // Dividing instead of multiplying keeps a huge declared count from overflowing. With 12-byte
    // records and 100 bytes available, 8 records pass and 9 are refused. The test for zero guards
    // the division for an element without properties.
    if (minimumRecord > 0 && element.count > available / minimumRecord) {
        error = tooMany(element, available);
        return false;
    }
    return true;
}

// Call only after checkCount, which bounds the count by the available bytes and so makes the cast
// to size_t lossless.
void allocate(PlyElement &element)
{
    const std::size_t count = static_cast<std::size_t>(element.count);
    for (Property &p : element.properties) {
        if (p.isList) {
            // The total number of entries is unknown until the records are read, so values starts
            // empty and growList extends it; the lengths are one per record and can be sized now.
            p.values = ValueColumn(p.type, 0);
            p.lengths = ValueColumn(Element::UInt32, count);
        } else {
            p.values = ValueColumn(p.type, count);
        }
    }
}

// The record number is the zero-based index, so the first of 10 appears as "record 0 of 10".
std::string truncated(const PlyElement &element, std::size_t record)
{
    return "The PLY body ends within " + element.name + " record " + std::to_string(record) + " of "
        + std::to_string(element.count);
}

// Appends a list of length entries to the property; the column grows geometrically.
void growList(Property &p, std::size_t length)
{
    // Only makes room; the caller advances used. With 5 entries used, a size of 6 and a list of 3,
    // needed is 8 and the column grows to max(8, 12) = 12.
    const std::size_t needed = p.used + length;
    if (needed > p.values.size())
        p.values.resize(std::max(needed, p.values.size() * 2));
}

// On success offset ends at the first byte after this element, where the next one starts. It never
// passes the end of the file, so file.size() - offset cannot wrap.
bool readBinaryElement(
    PlyElement &element, std::string_view file, std::size_t &offset, bool swap, std::string &error)
{
    const std::size_t available = file.size() - offset;
    const std::size_t fixed = element.fixedSize();
    if (!checkCount(element, fixed, available, error))
        return false;
    allocate(element);
    const std::size_t count = static_cast<std::size_t>(element.count);
    // Without lists the records have equal size, so the columns are gathered in one pass.
    // Properties float x, float y and uchar red lie at bytes 0, 4 and 8 of a 9-byte record.
    // checkCount has already shown that fixed * count bytes are there.
    if (!element.hasList()) {
        std::vector<body::FieldTarget> fields;
        std::size_t column = 0;
        for (Property &p : element.properties) {
            const std::size_t size = ValueColumn::elementSize(p.type);
            fields.push_back({column, size, p.values.data()});
            column += size;
        }
        body::gatherRecords(file.data() + offset, fixed, count, fields, swap);
        offset += fixed * count;
        return true;
    }
    // Lists make the record size vary, so each field is located by walking the body. checkCount
    // covered only the minimum size, hence the bounds tests at each step.
    for (std::size_t record = 0; record < count; ++record) {
        for (Property &p : element.properties) {
            const std::size_t size = ValueColumn::elementSize(p.isList ? p.countType : p.type);
            if (file.size() - offset < size) {
                error = truncated(element, record);
                return false;
            }
            if (!p.isList) {
                body::gather(
                    file.data() + offset, size, size, 1, p.values.data() + record * size, swap);
                offset += size;
                continue;
            }
            // A column of one value lets the length go through the same byte swapping as other
            // data and be read as an integer whatever its width.
            ValueColumn one(p.countType, 1);
            body::gather(file.data() + offset, size, size, 1, one.data(), swap);
            offset += size;
            const std::int64_t length = one.intAt(0);
            const std::size_t itemSize = ValueColumn::elementSize(p.type);
            // The sign is tested first, because a negative length cast to unsigned would look
            // enormous. The division avoids overflow: with 10 bytes left and 4-byte items, a
            // length of 2 passes and 3 does not.
            if (length < 0 || std::uint64_t(length) > (file.size() - offset) / itemSize) {
                error = length < 0 ? "The PLY body has a list of negative length in " + element.name
                        + " record " + std::to_string(record)
                                   : truncated(element, record);
                return false;
            }
            const std::size_t n = static_cast<std::size_t>(length);
            // Must precede taking p.values.data(), since growing the column may move its storage.
            growList(p, n);
            body::gather(file.data() + offset, itemSize, itemSize, n,
                p.values.data() + p.used * itemSize, swap);
            p.used += n;
            offset += n * itemSize;
            const std::uint32_t stored = static_cast<std::uint32_t>(n);
            // The factor 4 matches the UInt32 column that allocate made for the lengths.
            std::memcpy(p.lengths.data() + record * 4, &stored, 4);
        }
    }
    return true;
}

// Delivers the body as one run of tokens, fetching a new line when the current one is used up.
// Line breaks therefore carry no meaning: a record may span lines, and blank lines are skipped.
class AsciiBody
{
public:
    // Starting with an empty token list makes the first call of next fetch the first line.
    explicit AsciiBody(std::string_view text) : lines(text), tokens(std::string_view()) { }

    bool next(std::string_view &token)
    {
        while (!tokens.next(token)) {
            std::string_view line;
            if (!lines.next(line))
                return false;
            tokens = body::Tokens(line);
        }
        return true;
    }
    std::size_t line() const { return lines.lineNumber(); }

private:
    body::LineReader lines;
    body::Tokens tokens;
};

// A list counts as one value here, its length, since it may be empty. Three properties need 6
// bytes per record; the extra byte in available + 1 stands for the separator the last value may
// lack, so "1 2 3" with 5 bytes still passes as one record. The figure covers the whole body, not
// what earlier elements left, so running out of tokens is tested as well.
bool readAsciiElement(PlyElement &element, AsciiBody &text, std::size_t available,
    std::size_t headerLines, std::string &error)
{
    // Every value takes a digit and a separator at least.
    if (!checkCount(element, 2 * element.properties.size(), available + 1, error))
        return false;
    allocate(element);
    const std::size_t count = static_cast<std::size_t>(element.count);
    std::string_view token;
    for (std::size_t record = 0; record < count; ++record) {
        for (Property &p : element.properties) {
            if (!text.next(token)) {
                error = truncated(element, record);
                return false;
            }
            // Captures by reference, so it reports the token current at the time of the call, and
            // returns false so that callers can return its result directly.
            const auto badValue = [&] {
                error = "The PLY body has the value " + std::string(token.substr(0, 40))
                    + " where a " + p.name + " of " + element.name + " belongs (line "
                    + std::to_string(headerLines + text.line()) + ")";
                return false;
            };
            if (!p.isList) {
                if (!body::storeText(p.values, record, token))
                    return badValue();
                continue;
            }
            std::uint64_t length = 0;
            if (!body::parseUnsigned(token, length))
                return badValue();
            // Bounds the length before growList allocates for it, by the same reasoning of two
            // bytes per value.
            if (length > available / 2) {
                error = "The PLY body has a list longer than the file in " + element.name
                    + " record " + std::to_string(record);
                return false;
            }
            // Has to come before the loop, which advances used with each entry: growList adds the
            // full length to the value of used at the start of the list.
            growList(p, length);
            for (std::uint64_t k = 0; k < length; ++k) {
                if (!text.next(token)) {
                    error = truncated(element, record);
                    return false;
                }
                if (!body::storeText(p.values, p.used++, token))
                    return badValue();
            }
            const std::uint32_t stored = static_cast<std::uint32_t>(length);
            std::memcpy(p.lengths.data() + record * 4, &stored, 4);
        }
    }
    return true;
}

// Moves the columns out, so it can be called only once per element. Lists of 3 and 4 entries give
// an attribute of 7 values and a "_lengths" attribute holding 3 and 4.
std::vector<ModelAttribute> attributesOf(PlyElement &element)
{
    std::vector<ModelAttribute> attributes;
    for (Property &p : element.properties) {
        if (p.isList) {
            p.values.resize(p.used);
            attributes.push_back({p.name, std::move(p.values)});
            attributes.push_back({p.name + "_lengths", std::move(p.lengths)});
        } else {
            attributes.push_back({p.name, std::move(p.values)});
        }
    }
    return attributes;
}

std::size_t countLines(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// Facts and the part are added to the model only after the whole body has been read, so a failed
// read leaves the model as it was and sets error.
bool PlyReader::read(std::string_view file, ObjectModel3d &model, std::string &error)
{
    Header header;
    std::size_t offset = 0;
    if (!parseHeader(file, header, offset, error))
        return false;
    // The body's line reader starts counting at the body, so messages add the header's lines to
    // give a line of the file.
    const std::size_t headerLines = countLines(file.substr(0, offset));
    AsciiBody text(file.substr(offset));
    // Elements without a use of their own still have to be read, because the next element begins
    // where the previous one ends.
    for (PlyElement &element : header.elements) {
        const bool ok = header.encoding == Encoding::Ascii
            ? readAsciiElement(element, text, file.size() - offset, headerLines, error)
            : readBinaryElement(
                element, file, offset, header.encoding == Encoding::BinaryBig, error);
        if (!ok)
            return false;
    }
    model.facts.push_back(textFact("format", "PLY"));
    model.facts.push_back(textFact("encoding", header.encodingName));
    model.facts.push_back(textFact("version", header.version));
    if (!header.comments.empty())
        model.facts.push_back({"comments", ValueColumn::texts(std::move(header.comments))});
    if (!header.objInfo.empty())
        model.facts.push_back({"obj_info", ValueColumn::texts(std::move(header.objInfo))});
    std::vector<std::wstring> names;
    // The local variable text does not get in the way: a name before :: is looked up among
    // namespaces and types only.
    for (const PlyElement &element : header.elements)
        names.push_back(text::fromUtf8(element.name));
    model.facts.push_back({"elements", ValueColumn::texts(std::move(names))});

    ModelPart part;
    for (PlyElement &element : header.elements) {
        // The count comes from the header because attributesOf empties the columns.
        const std::size_t count = static_cast<std::size_t>(element.count);
        // Once points are filled, a further "vertex" element falls through to the last branch and
        // becomes a table under its own name.
        if (element.name == "vertex" && part.points.empty()) {
            part.pointCount = count;
            part.points = attributesOf(element);
        } else if (element.name == "face" && part.faceCount == 0) {
            part.faceCount = count;
            // Inserted at the front so that the face table precedes the other tables even when the
            // file declares its faces later.
            part.groups.insert(part.groups.begin(), {"faces", attributesOf(element), count});
        } else {
            part.groups.push_back({element.name, attributesOf(element), count});
        }
    }
    model.parts.push_back(std::move(part));
    return true;
}
