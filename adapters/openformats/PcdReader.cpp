/*
 * Reads a PCD point cloud into a model of facts and one part with a column per field. The text
 * header is read line by line up to its DATA line and then checked as a whole; the readers for the
 * three encodings rely on those checks. What follows the DATA line is handed to the reader of the
 * named encoding, which fills the columns held in the header's fields. Each reader compares the
 * declared number of points with the bytes at hand before it allocates. The model is touched only
 * once everything has been read.
 */
#include "PcdReader.h"

#include "BodyCursor.h"
#include "TextConversion.h"

#include <lzf.h>

#include <limits>

namespace {

using Element = ValueColumn::Element;

// LZF writes at most 264 bytes with one three-byte back reference.
constexpr std::uint64_t kMaxLzfRatio = 88;

// One entry of the header's FIELDS line with its column. The defaults describe a single 4-byte
// float and hold for whatever the header leaves out, such as an omitted COUNT line.
struct Field
{
    std::string name;
    std::uint64_t size = 4;
    char type = 'F';
    std::uint64_t count = 1;
    // Derived from type and size by checkHeader; until then it is only a default.
    Element element = Element::Float32;
    ValueColumn values;
};

// Collects the header lines. The defaults stand in for lines that are missing: a height of 1 is an
// unordered cloud, and the viewpoint is no translation with the identity quaternion, its real part
// first.
struct Header
{
    std::vector<std::wstring> comments;
    std::string version;
    std::vector<Field> fields;
    std::uint64_t width = 0;
    std::uint64_t height = 1;
    std::uint64_t points = 0;
    // Tells a missing POINTS line from one that says 0; only the missing one is filled in from
    // width and height.
    bool havePoints = false;
    std::vector<double> viewpoint{0, 0, 0, 1, 0, 0, 0};
    std::string data;
};

// Maps the letter and the size in bytes to an element type. The element means something only when
// the result is true: F with a size of 2, for example, writes Float64 but returns false.
bool elementOf(char type, std::uint64_t size, Element &element)
{
    if (type == 'F') {
        element = size == 4 ? Element::Float32 : Element::Float64;
        return size == 4 || size == 8;
    }
    static const Element kSigned[]
        = {Element::Int8, Element::Int16, Element::Int32, Element::Int64};
    static const Element kUnsigned[]
        = {Element::UInt8, Element::UInt16, Element::UInt32, Element::UInt64};
    // The slot is the index into both tables: 1, 2, 4 and 8 bytes give 0 to 3, and any other size
    // gives -1.
    const int slot = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : size == 8 ? 3 : -1;
    if (slot < 0 || (type != 'I' && type != 'U'))
        return false;
    element = type == 'I' ? kSigned[slot] : kUnsigned[slot];
    return true;
}

// The words are views into the line, so they are valid only as long as the text of the file is.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> result;
    body::Tokens tokens(line);
    std::string_view token;
    while (tokens.next(token))
        result.push_back(token);
    return result;
}

// Starts at 1 to skip the keyword. After a failure the list holds just the values read before the
// bad one.
bool numbers(const std::vector<std::string_view> &items, std::vector<std::uint64_t> &values)
{
    values.clear();
    for (std::size_t i = 1; i < items.size(); ++i) {
        std::uint64_t value = 0;
        if (!body::parseUnsigned(items[i], value))
            return false;
        values.push_back(value);
    }
    return true;
}

std::string atLine(std::size_t line)
{
    return " (line " + std::to_string(line) + ")";
}

// Stores one header line, given as its words, of which there must be at least one. SIZE, TYPE and
// COUNT are matched against the fields known so far, so they must come after FIELDS.
bool headerLine(const std::vector<std::string_view> &items, std::size_t line, Header &header,
    std::string &error)
{
    const std::string_view key = items.front();
    std::vector<std::uint64_t> values;
    const auto wrong = [&](const char *what) {
        error = "The PCD header has " + std::string(what) + " in its " + std::string(key) + " line"
            + atLine(line);
        return false;
    };
    if (key == "VERSION") {
        header.version = items.size() > 1 ? std::string(items[1]) : std::string();
    } else if (key == "FIELDS" || key == "COLUMNS") {
        // A repeated FIELDS line starts over and also discards the sizes, types and counts given
        // before it.
        header.fields.clear();
        for (std::size_t i = 1; i < items.size(); ++i)
            header.fields.emplace_back().name = std::string(items[i]);
    } else if (key == "SIZE" || key == "COUNT") {
        if (!numbers(items, values))
            return wrong("a value that is not a count");
        if (values.size() != header.fields.size())
            return wrong("a different number of entries than FIELDS");
        for (std::size_t i = 0; i < values.size(); ++i)
            (key == "SIZE" ? header.fields[i].size : header.fields[i].count) = values[i];
    } else if (key == "TYPE") {
        if (items.size() - 1 != header.fields.size())
            return wrong("a different number of entries than FIELDS");
        // A type of more than one letter becomes a question mark, which checkHeader then refuses
        // as unknown.
        for (std::size_t i = 1; i < items.size(); ++i)
            header.fields[i - 1].type = items[i].size() == 1 ? items[i][0] : '?';
    } else if (key == "WIDTH" || key == "HEIGHT" || key == "POINTS") {
        if (!numbers(items, values) || values.size() != 1)
            return wrong("no single count");
        (key == "WIDTH"           ? header.width
                : key == "HEIGHT" ? header.height
                                  : header.points)
            = values[0];
        header.havePoints = header.havePoints || key == "POINTS";
    } else if (key == "VIEWPOINT") {
        header.viewpoint.clear();
        double value = 0;
        for (std::size_t i = 1; i < items.size(); ++i) {
            if (!body::parseReal(items[i], value))
                return wrong("a value that is not a number");
            header.viewpoint.push_back(value);
        }
        // The count is checked after the loop, so too few and too many values are both refused.
        if (header.viewpoint.size() != 7)
            return wrong("not the seven values of a translation and a quaternion");
    } else {
        // The word is cut to 40 characters because a line of a file that is not PCD can be of any
        // length.
        error = "The PCD header has the unknown line " + std::string(key.substr(0, 40))
            + atLine(line);
        return false;
    }
    return true;
}

// Checks what can be judged only once all lines are in, and derives the element types and the
// missing number of points. After it succeeds there is at least one field, and each has a nonzero
// size and count, so the readers can divide by the size of a point.
bool checkHeader(Header &header, std::string &error)
{
    if (header.fields.empty()) {
        error = "The PCD header names no FIELDS";
        return false;
    }
    for (Field &field : header.fields) {
        if (!elementOf(field.type, field.size, field.element)) {
            error = "The PCD field " + field.name + " has the unknown type " + field.type
                + std::to_string(field.size);
            return false;
        }
        // The upper bound keeps sizes and counts small enough to multiply: at 8 bytes each, one
        // field takes at most 8 MB per point.
        if (field.count == 0 || field.count > 1000000) {
            error = "The PCD field " + field.name + " has the impossible COUNT "
                + std::to_string(field.count);
            return false;
        }
    }
    // Dividing finds an overflow before the product is formed; a height of 0 is left out to avoid
    // dividing by zero and simply gives no points.
    if (header.height != 0
        && header.width > std::numeric_limits<std::uint64_t>::max() / header.height) {
        error = "The PCD header's WIDTH and HEIGHT are absurd";
        return false;
    }
    const std::uint64_t grid = header.width * header.height;
    if (!header.havePoints)
        header.points = grid;
    // A width of 640 and a height of 480 need exactly 307200 points when POINTS is given.
    if (header.points != grid) {
        error = "The PCD header declares " + std::to_string(header.points) + " POINTS but WIDTH "
            + std::to_string(header.width) + " x HEIGHT " + std::to_string(header.height) + " = "
            + std::to_string(grid);
        return false;
    }
    return true;
}

// Bytes of one point in the binary encodings: x, y, z and rgb at 4 bytes each give 16.
std::uint64_t pointSize(const Header &header)
{
    std::uint64_t size = 0;
    for (const Field &field : header.fields)
        size += field.size * field.count;
    return size;
}

std::string tooMany(const Header &header, std::uint64_t available)
{
    return "The PCD header declares " + std::to_string(header.points) + " points, more than the "
        + std::to_string(available) + " bytes of data hold";
}

// Call it only after the number of points was compared with the data. Otherwise a few header bytes
// could demand an enormous allocation.
void allocate(Header &header)
{
    for (Field &field : header.fields)
        field.values = ValueColumn(field.element, header.points * field.count);
}

// Reads records that lie point after point and splits them into one column per field.
bool readBinary(Header &header, std::string_view data, std::string &error)
{
    const std::uint64_t rowSize = pointSize(header);
    // Written as a division so that a huge number of points cannot wrap: 1000 bytes of 16-byte
    // points hold at most 62. Bytes beyond the last point are ignored.
    if (header.points > data.size() / rowSize) {
        error = tooMany(header, data.size());
        return false;
    }
    allocate(header);
    // Fields with one value per point are only noted here with their offset in the record, and
    // then gathered together in one call after the loop.
    std::vector<body::FieldTarget> singles;
    std::size_t offset = 0;
    for (Field &field : header.fields) {
        if (field.count == 1) {
            singles.push_back({offset, field.size, field.values.data()});
        } else {
            // A field of several values per point keeps them together, point after point.
            const std::size_t width = field.size * field.count;
            // With three 4-byte values per point, point p is copied from its record to byte p * 12
            // of the column.
            for (std::uint64_t p = 0; p < header.points; ++p)
                std::memcpy(
                    field.values.data() + p * width, data.data() + p * rowSize + offset, width);
        }
        // Must advance for both kinds of field, since the offset of the next one depends on it.
        offset += field.size * field.count;
    }
    body::gatherRecords(data.data(), rowSize, header.points, singles, false);
    return true;
}

// Reads one LZF chunk preceded by two 32-bit sizes, first compressed, then expanded. Both are
// compared with the data and the header before any memory is taken for the result.
bool readCompressed(Header &header, std::string_view data, std::string &error)
{
    std::uint32_t sizes[2];
    if (data.size() < sizeof(sizes)) {
        error = "The PCD binary_compressed data ends before its sizes";
        return false;
    }
    std::memcpy(sizes, data.data(), sizeof(sizes));
    const std::uint64_t compressed = sizes[0];
    const std::uint64_t expanded = sizes[1];
    const std::uint64_t rowSize = pointSize(header);
    // The subtraction cannot wrap, because the data was found to be at least as long as the two
    // sizes.
    if (compressed > data.size() - sizeof(sizes)) {
        error = "The PCD binary_compressed chunk declares " + std::to_string(compressed)
            + " bytes, more than the " + std::to_string(data.size() - sizeof(sizes))
            + " bytes that follow";
        return false;
    }
    // The division guards the product against overflow. The expanded size must match exactly,
    // since the columns are cut from it by position.
    if (header.points > std::numeric_limits<std::uint64_t>::max() / rowSize
        || expanded != header.points * rowSize) {
        error = "The PCD binary_compressed chunk expands to " + std::to_string(expanded)
            + " bytes, but " + std::to_string(header.points) + " points of "
            + std::to_string(rowSize) + " bytes need a different size";
        return false;
    }
    // The expanded size is only a claim, so it is held against the best ratio LZF can reach: 100
    // compressed bytes can give no more than 8800. This must stay before the allocation below.
    if (expanded > compressed * kMaxLzfRatio) {
        error = tooMany(header, compressed);
        return false;
    }
    std::string plain(expanded, '\0');
    // An empty cloud skips the call, as there is nothing to expand. lzf_decompress returns 0 on an
    // error, which differs from any other expected size. The casts lose nothing, since both sizes
    // were read as 32-bit numbers.
    if (expanded > 0
        && lzf_decompress(data.data() + sizeof(sizes), static_cast<unsigned>(compressed),
               plain.data(), static_cast<unsigned>(expanded))
            != expanded) {
        error = "The PCD binary_compressed chunk does not decompress to its declared "
            + std::to_string(expanded) + " bytes";
        return false;
    }
    // The expanded data holds each field's values for all points in one run.
    std::size_t offset = 0;
    // For three points with float fields x and y, x takes bytes 0 to 11 and y bytes 12 to 23. The
    // lengths add up to the expanded size, which was checked above.
    for (Field &field : header.fields) {
        const std::size_t length = header.points * field.count * field.size;
        field.values = ValueColumn::fromBytes(field.element, plain.substr(offset, length));
        offset += length;
    }
    return true;
}

// Reads one point per line of text. The first line number is that of the DATA line, so that errors
// can give positions in the whole file.
bool readAscii(Header &header, std::string_view data, std::size_t firstLine, std::string &error)
{
    std::uint64_t perPoint = 0;
    for (const Field &field : header.fields)
        perPoint += field.count;
    // Every value takes a digit and a separator at least.
    if (header.points > (data.size() + 1) / (2 * perPoint)) {
        error = tooMany(header, data.size());
        return false;
    }
    allocate(header);
    body::LineReader lines(data);
    std::string_view line;
    for (std::uint64_t p = 0; p < header.points; ++p) {
        // Lines of nothing but spaces and tabs are skipped and do not count as points.
        do {
            if (!lines.next(line)) {
                error = "The PCD data ends after " + std::to_string(p) + " of its "
                    + std::to_string(header.points) + " points";
                return false;
            }
        } while (line.find_first_not_of(" \t") == std::string_view::npos);
        body::Tokens tokens(line);
        std::string_view token;
        for (Field &field : header.fields) {
            for (std::uint64_t k = 0; k < field.count; ++k) {
                // The reader of the data counts its lines from the start of the data, so the
                // header's lines are added.
                const std::string where = atLine(firstLine + lines.lineNumber());
                // Too few words on a line are an error, since a point may not continue on the next
                // line; words beyond the last field are not looked at.
                if (!tokens.next(token)) {
                    error = "The PCD data has too few values for a point" + where;
                    return false;
                }
                // Values of one point lie side by side: with a count of 3, value 1 of point 2 goes
                // to index 7.
                if (!body::storeText(field.values, p * field.count + k, token)) {
                    error = "The PCD data has the value " + std::string(token.substr(0, 40))
                        + " where a " + field.name + " belongs" + where;
                    return false;
                }
            }
        }
    }
    return true;
}

// Builds a fact with one integer per field, picked by the given function, in the order of the
// fields.
template <typename T>
ModelAttribute listFact(std::string name, const std::vector<Field> &fields, T value)
{
    std::vector<std::int64_t> values;
    for (const Field &field : fields)
        values.push_back(std::int64_t(value(field)));
    return {std::move(name), ValueColumn::integers(std::move(values))};
}

} // namespace

// Returns false with the error set and the model unchanged if any stage fails.
bool PcdReader::read(std::string_view file, ObjectModel3d &model, std::string &error)
{
    body::LineReader lines(file);
    std::string_view line;
    Header header;
    bool haveData = false;
    // Stops right after the DATA line. Binary data may follow it, and that must not be split into
    // lines.
    while (!haveData && lines.next(line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            continue;
        if (line[start] == '#') {
            header.comments.push_back(text::fromUtf8(body::trimmed(line.substr(start + 1))));
            continue;
        }
        // A line of other blanks than spaces and tabs holds no word either.
        const std::vector<std::string_view> items = words(line);
        if (items.empty())
            continue;
        // DATA is handled here and not in headerLine because it ends the header. Without a word
        // after it the kind stays empty and is refused below.
        if (items.front() == "DATA") {
            header.data = items.size() > 1 ? std::string(items[1]) : std::string();
            haveData = true;
        } else if (!headerLine(items, lines.lineNumber(), header, error)) {
            return false;
        }
    }
    if (!haveData) {
        // Without any fields the file is taken for another format; with some, for a PCD file that
        // was cut short.
        error = header.fields.empty() ? "Not a PCD file: it has no FIELDS and no DATA line"
                                      : "The PCD header does not end with a DATA line";
        return false;
    }
    if (!checkHeader(header, error))
        return false;
    const std::size_t headerLines = lines.lineNumber();
    // The data starts at the reader's position, just past the DATA line.
    const std::string_view data = file.substr(lines.offset(file));
    bool ok = false;
    if (header.data == "ascii") {
        ok = readAscii(header, data, headerLines, error);
    } else if (header.data == "binary") {
        ok = readBinary(header, data, error);
    } else if (header.data == "binary_compressed") {
        ok = readCompressed(header, data, error);
    } else {
        error = "The PCD file has the unknown DATA kind " + header.data.substr(0, 40);
    }
    if (!ok)
        return false;

    // From here on nothing can be refused, so the model is filled in one go.
    model.facts.push_back(textFact("format", "PCD"));
    model.facts.push_back(textFact("encoding", header.data));
    if (!header.comments.empty())
        model.facts.push_back({"comments", ValueColumn::texts(std::move(header.comments))});
    model.facts.push_back(textFact("version", header.version));
    std::vector<std::wstring> names;
    std::vector<std::wstring> types;
    for (const Field &field : header.fields) {
        names.push_back(text::fromUtf8(field.name));
        types.push_back(std::wstring(1, wchar_t(field.type)));
    }
    model.facts.push_back({"fields", ValueColumn::texts(std::move(names))});
    model.facts.push_back(listFact("size", header.fields, [](const Field &f) { return f.size; }));
    model.facts.push_back({"type", ValueColumn::texts(std::move(types))});
    model.facts.push_back(listFact("count", header.fields, [](const Field &f) { return f.count; }));
    model.facts.push_back(intFact("width", std::int64_t(header.width)));
    model.facts.push_back(intFact("height", std::int64_t(header.height)));
    model.facts.push_back({"viewpoint", ValueColumn::reals(header.viewpoint)});

    ModelPart part;
    part.pointCount = header.points;
    // The columns are moved into the part, which leaves the header's fields without values.
    // Padding fields are still listed in the facts above, but their values are dropped here.
    for (Field &field : header.fields) {
        // PCL pads records with fields named _.
        if (field.name != "_")
            part.points.push_back({field.name, std::move(field.values)});
    }
    model.parts.push_back(std::move(part));
    return true;
}
