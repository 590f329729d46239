#include "JsonDocument.h"

#include "FileAccess.h"
#include "JsonErrorText.h"
#include "JsonScan.h"
#include "PageToucher.h"
#include "TextConversion.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace {

constexpr wchar_t kEllipsis = 0x2026;
// A workspace keeps buffers up to four times what the current file needs, plus this many
// elements, before it gives memory back.
constexpr std::size_t kKeptSlack = std::size_t(1) << 20;
// A file larger than this keeps its texts in the document and gives the parser's memory and the
// file's bytes back once the document is built: they are three times what the texts take. A
// smaller file leaves them in the workspace for the next one.
constexpr std::size_t kReleasedAbove = std::size_t(4) << 20;
// Texts copied out of the parser go into blocks of this size.
constexpr std::size_t kTextBlock = std::size_t(1) << 20;

std::wstring baseName(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return text::fromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The parser keeps the number of entries of an object or array only up to this; a larger
// container reports exactly this many and must be counted entry by entry.
constexpr std::size_t kSaturatedSize = 0xFFFFFF;

template <typename Container> std::size_t entryCount(Container container)
{
    const std::size_t size = container.size();
    if (size < kSaturatedSize)
        return size;
    std::size_t count = 0;
    for ([[maybe_unused]] const auto entry : container)
        ++count;
    return count;
}

// An upper bound on the elements of the document just parsed: every element takes one or two
// words of the parser's tape, whose first word holds the index of its last. Reading the bound
// there spares a walk over the whole document before the one that builds it.
std::size_t elementBound(const simdjson::dom::parser &parser)
{
    constexpr std::uint64_t kTapeIndexMask = 0x00FFFFFFFFFFFFFFu;
    return std::size_t(parser.doc.tape[0] & kTapeIndexMask) + 1;
}

// Memory for the node slots, in huge pages where the system gives them: the slots of a large
// document are tens of megabytes of fresh memory, and faulting them in 4 KB pages costs more
// than filling them.
void *allocateSlots(std::size_t bytes)
{
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (bytes < kHugePage)
        return std::malloc(bytes);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void *memory = std::aligned_alloc(kHugePage, rounded);
    if (memory)
        ::madvise(memory, rounded, MADV_HUGEPAGE);
    return memory;
}

// The threads that fault in the node slots of a large file while it is built.
constexpr int kTouchingThreads = 3;

std::size_t pageRoundedUp(std::size_t bytes)
{
    constexpr std::size_t kPage = 4096;
    return (bytes + kPage - 1) / kPage * kPage;
}

// The parser's buffers for a large file are sized for the worst a file of its size can hold,
// and what a file of records fills of them is faulted in on their first touch, page by page.
// The parser is given them at their size at once, and about what records fill of them is faulted
// in ahead of the parse: a tape entry or two per element (1.6 times the file in records) and the
// texts with their lengths (0.85 times). Pages faulted in beyond what the parse fills go with the
// parser, which a large file gives back once it is built.
void touchParserBuffers(simdjson::dom::parser &parser, std::size_t size,
    std::optional<PageToucher> &tape, std::optional<PageToucher> &strings)
{
    if (parser.allocate(size) != simdjson::SUCCESS
        || parser.doc.allocate(size) != simdjson::SUCCESS)
        return;
    const std::size_t tapeBytes = (size + 3) * sizeof(std::uint64_t);
    tape.emplace(parser.doc.tape.get(), std::min(tapeBytes, size * 2), 2);
    strings.emplace(parser.doc.string_buf.get(), size, 1);
}

constexpr char kByteOrderMark[3] = {'\xEF', '\xBB', '\xBF'};

bool hasByteOrderMark(const std::vector<char> &buffer)
{
    return buffer.size() >= sizeof kByteOrderMark + simdjson::SIMDJSON_PADDING
        && std::memcmp(buffer.data(), kByteOrderMark, sizeof kByteOrderMark) == 0;
}

// The whole file followed by the zeroed padding the parser reads past the end.
bool readPadded(const std::string &path, std::vector<char> &buffer, std::string &error)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(
        std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
        error = cannotOpen(path, errno);
        return false;
    }
    const long size = std::ftell(file.get());
    if (size < 0 || std::uint64_t(size) > simdjson::SIMDJSON_MAXSIZE_BYTES) {
        error = "The JSON file is too large to read (at most 4 GB)";
        return false;
    }
    try {
        const std::size_t padded = std::size_t(size) + simdjson::SIMDJSON_PADDING;
        if (buffer.capacity() > 4 * padded + kKeptSlack)
            std::vector<char>().swap(buffer);
        buffer.reserve(padded);
        // The fresh memory of a large file is faulted in by a few threads while it is cleared.
        std::optional<PageToucher> toucher;
        if (padded > kReleasedAbove)
            toucher.emplace(buffer.data(), padded, kTouchingThreads);
        buffer.resize(padded);
    } catch (const std::bad_alloc &) {
        error = "Not enough memory to read " + path;
        return false;
    }
    std::rewind(file.get());
    if (std::fread(buffer.data(), 1, std::size_t(size), file.get()) != std::size_t(size)) {
        error = "Cannot read " + path;
        return false;
    }
    // The buffer is reused: without this, the padding holds the end of a longer file read
    // before, which the parser that locates faults reads as document text.
    std::memset(buffer.data() + size, 0, simdjson::SIMDJSON_PADDING);
    return true;
}

} // namespace

JsonDocument::JsonDocument(
    const std::string &path, const JsonSettings &settings, Workspace &workspace)
    : fileName(baseName(path)), settings(settings), values(workspace.values)
{ }

std::unique_ptr<JsonDocument> JsonDocument::load(
    const std::string &path, const JsonSettings &settings, Workspace &workspace, std::string &error)
{
    std::vector<char> &buffer = workspace.input;
    if (!readPadded(path, buffer, error))
        return {};
    // A byte order mark says only that the text is UTF-8; it is no part of the document.
    const std::size_t start = hasByteOrderMark(buffer) ? sizeof kByteOrderMark : 0;
    const simdjson::padded_string_view json(buffer.data() + start,
        buffer.size() - simdjson::SIMDJSON_PADDING - start, buffer.size() - start);
    std::unique_ptr<JsonDocument> document(new JsonDocument(path, settings, workspace));
    document->ownTexts = json.size() > kReleasedAbove;
    simdjson::dom::element root;
    std::optional<PageToucher> tapeToucher;
    std::optional<PageToucher> stringToucher;
    if (document->ownTexts)
        touchParserBuffers(workspace.parser, json.size(), tapeToucher, stringToucher);
    auto code = workspace.parser.parse(json.data(), json.size(), false).get(root);
    tapeToucher.reset();
    stringToucher.reset();
    // Integers beyond both ends of the 64-bit range are reals, as those just past int64 are.
    std::vector<char> widened;
    if (code == simdjson::NUMBER_ERROR
        && jsonscan::widenHugeIntegers(
            std::string_view(json.data(), json.size()), simdjson::SIMDJSON_PADDING, widened)) {
        const auto retry
            = workspace.parser
                  .parse(widened.data(), widened.size() - simdjson::SIMDJSON_PADDING, false)
                  .get(root);
        if (!retry)
            code = retry;
    }
    if (code) {
        error = jsonErrorText(json, code, workspace.parser.max_depth());
        return {};
    }
    // A zero reaches a text only through the escape that writes it.
    document->scratch.setZerosPossible(
        std::string_view(json.data(), json.size()).find("\\u0000") != std::string_view::npos);
    if (root.type() != simdjson::dom::element_type::OBJECT) {
        error = "The top level of a JSON dictionary file must be an object";
        return {};
    }
    // Every element becomes at most one node or one value; reserving that much up front spares
    // the flat arrays from growing (and copying) many times over. What the bound reserves beyond
    // the document is never touched and costs no memory.
    const std::size_t elements = elementBound(workspace.parser);
    try {
        workspace.reserveNodes(elements + 2);
        document->values.clear();
        if (document->values.capacity() > 4 * elements + kKeptSlack)
            std::vector<Value>().swap(document->values);
        document->values.reserve(elements);
    } catch (const std::bad_alloc &) {
        error = "Not enough memory for the JSON document";
        return {};
    }
    const JsonDocument *self = document.get();
    std::memcpy(workspace.storage.get(), &self, sizeof self);
    document->nodes = new (workspace.storage.get() + sizeof(JsonNode)) JsonNode;
    document->nodeCount = 1;
    const std::size_t slotBytes = (elements + 2) * sizeof(JsonNode);
    std::optional<PageToucher> toucher;
    if (document->ownTexts)
        toucher.emplace(workspace.storage.get(), slotBytes, kTouchingThreads);
    const bool built = document->build(0, root, error);
    if (toucher) {
        // Slots faulted in beyond the nodes, which a document of tuples leaves, are given back.
        const std::size_t used = pageRoundedUp((document->nodeCount + 1) * sizeof(JsonNode));
        const std::size_t touched = std::min(slotBytes, toucher->stop());
        if (touched > used)
            ::madvise(workspace.storage.get() + used, touched - used, MADV_DONTNEED);
    }
    if (!built)
        return {};
    if (document->ownTexts) {
        workspace.parser = simdjson::dom::parser();
        std::vector<char>().swap(buffer);
    }
    return document;
}

void JsonDocument::Workspace::reserveNodes(std::size_t slots)
{
    if (storageSlots >= slots && storageSlots <= 4 * slots + kKeptSlack)
        return;
    storage.reset();
    storageSlots = 0;
    storage.reset(static_cast<unsigned char *>(allocateSlots(slots * sizeof(JsonNode))));
    if (!storage)
        throw std::bad_alloc();
    storageSlots = slots;
}

const Node *JsonDocument::root() const
{
    return nodes;
}

TextBuffer &JsonDocument::text(const JsonNode *owner, ScratchText what) const
{
    remember(owner, what);
    scratch.clear();
    return scratch;
}

void JsonDocument::remember(const JsonNode *owner, ScratchText what) const
{
    scratchOwner = owner;
    scratchText = what;
}

bool JsonDocument::holds(const JsonNode *owner, ScratchText what) const
{
    return scratchOwner == owner && scratchText == what;
}

void JsonDocument::buildChildren(std::size_t nodeIndex, std::size_t childCount, bool fromArray)
{
    const std::size_t first = nodeCount;
    JsonNode &node = nodes[nodeIndex];
    node.setKind(DictNodeKind::Container);
    node.fromArray = fromArray;
    node.first = static_cast<std::uint32_t>(first);
    node.count = static_cast<std::uint32_t>(childCount);
    for (std::size_t i = first; i < first + childCount; ++i)
        new (nodes + i) JsonNode;
    nodeCount = first + childCount;
    for (std::size_t i = first; i < nodeCount; ++i)
        nodes[i].self = static_cast<std::uint32_t>(i);
}

bool JsonDocument::build(std::size_t nodeIndex, simdjson::dom::element element, std::string &error)
{
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::OBJECT: {
        const simdjson::dom::object object = element.get_object().value_unsafe();
        const std::size_t first = nodeCount;
        buildChildren(nodeIndex, entryCount(object), false);
        parents.push_back(nodeIndex);
        std::size_t child = first;
        for (const simdjson::dom::key_value_pair field : object) {
            nodes[child].key = keep(field.key);
            nodes[child].keyLengthOrIndex = static_cast<std::uint32_t>(field.key.size());
            if (!build(child, field.value, error))
                return false;
            ++child;
        }
        parents.pop_back();
        return true;
    }
    case element_type::ARRAY:
        return buildArray(nodeIndex, element.get_array().value_unsafe(), error);
    default: {
        JsonNode &node = nodes[nodeIndex];
        node.setKind(DictNodeKind::Control);
        node.first = static_cast<std::uint32_t>(values.size());
        node.count = 1;
        values.push_back(scalar(element));
        return true;
    }
    }
}

bool JsonDocument::buildArray(std::size_t nodeIndex, simdjson::dom::array array, std::string &error)
{
    using simdjson::dom::element_type;
    if (settings.arrays != JsonSettings::ArrayMode::Dict) {
        bool holdsArray = false;
        bool holdsObject = false;
        for (const simdjson::dom::element item : array) {
            holdsArray = holdsArray || item.type() == element_type::ARRAY;
            holdsObject = holdsObject || item.type() == element_type::OBJECT;
        }
        if (holdsArray && settings.arrays == JsonSettings::ArrayMode::Tuple) {
            error = "The JSON array at " + pathOf(nodeIndex)
                + " holds an array, which a tuple cannot hold"
                  " (convert_json_arrays_to is tuple)";
            return false;
        }
        if (!holdsArray && !holdsObject) {
            addTuple(nodeIndex, array);
            return true;
        }
    }
    const std::size_t first = nodeCount;
    buildChildren(nodeIndex, entryCount(array), true);
    parents.push_back(nodeIndex);
    std::int32_t position = 0;
    for (const simdjson::dom::element item : array) {
        const std::size_t child = first + static_cast<std::size_t>(position);
        nodes[child].indexChild = true;
        nodes[child].keyLengthOrIndex = static_cast<std::uint32_t>(position++);
        if (!build(child, item, error))
            return false;
    }
    parents.pop_back();
    return true;
}

void JsonDocument::addTuple(std::size_t nodeIndex, simdjson::dom::array array)
{
    JsonNode &node = nodes[nodeIndex];
    node.setKind(DictNodeKind::Control);
    node.first = static_cast<std::uint32_t>(values.size());
    node.count = static_cast<std::uint32_t>(entryCount(array));
    values.reserve(values.size() + node.count);
    for (const simdjson::dom::element item : array)
        values.push_back(scalar(item));
}

JsonDocument::Value JsonDocument::scalar(simdjson::dom::element element)
{
    using simdjson::dom::element_type;
    Value value{VxValueType::Integer, 0, {nullptr}};
    switch (element.type()) {
    case element_type::INT64:
        value.integer = element.get_int64().value_unsafe();
        break;
    case element_type::UINT64: // only used beyond the int64 range, which HALCON lacks
        value.type = VxValueType::Real;
        value.real = static_cast<double>(element.get_uint64().value_unsafe());
        break;
    case element_type::DOUBLE:
        value.type = VxValueType::Real;
        value.real = element.get_double().value_unsafe();
        break;
    case element_type::STRING: {
        const std::string_view string = element.get_string().value_unsafe();
        value.type = VxValueType::String;
        value.text = keep(string);
        value.length = static_cast<std::uint32_t>(string.size());
        break;
    }
    case element_type::BOOL:
        return literal(
            element.get_bool().value_unsafe() ? settings.trueValue : settings.falseValue);
    default:
        return literal(settings.nullValue);
    }
    return value;
}

const char *JsonDocument::keep(std::string_view text)
{
    if (!ownTexts)
        return text.data();
    if (text.empty())
        return ""; // never a pointer into the parser, which is released
    if (text.size() > textRoom) {
        const std::size_t size = std::max(kTextBlock, text.size());
        textBlocks.emplace_back(new char[size]);
        textFree = textBlocks.back().get();
        textRoom = size;
    }
    char *kept = textFree;
    std::memcpy(kept, text.data(), text.size());
    textFree += text.size();
    textRoom -= text.size();
    return kept;
}

JsonDocument::Value JsonDocument::literal(const JsonSettings::Literal &literal) const
{
    Value value{literal.type, 0, {nullptr}};
    if (literal.type == VxValueType::String) {
        value.text = literal.text.data();
        value.length = static_cast<std::uint32_t>(literal.text.size());
    } else if (literal.type == VxValueType::Real) {
        value.real = literal.real;
    } else {
        value.integer = literal.integer;
    }
    return value;
}

std::string JsonDocument::pathOf(std::size_t nodeIndex) const
{
    std::string path;
    auto appendStep = [&](const JsonNode &node) {
        if (!path.empty())
            path += " / ";
        if (node.indexChild)
            path += "[" + std::to_string(node.keyLengthOrIndex) + "]";
        else
            path.append(node.key, node.keyLengthOrIndex);
    };
    for (std::size_t i = 1; i < parents.size(); ++i)
        appendStep(nodes[parents[i]]);
    if (nodeIndex != 0)
        appendStep(nodes[nodeIndex]);
    return path.empty() ? std::string("the top level") : path;
}

bool JsonDocument::appendValue(const Value &value, std::size_t maxCodePoints) const
{
    char buffer[32];
    switch (value.type) {
    case VxValueType::Integer:
        scratch.appendAscii(buffer, text::formatInt(value.integer, buffer));
        return true;
    case VxValueType::Real:
        scratch.appendAscii(buffer, text::formatReal(value.real, buffer));
        return true;
    case VxValueType::String:
        return scratch.appendUtf8(std::string_view(value.text, value.length), maxCodePoints);
    }
    return true;
}

static_assert(sizeof(JsonDocument::JsonNode) == 32, "JSON nodes stay compact");

const VxChar *JsonDocument::JsonNode::label() const
{
    if (document().holds(this, ScratchText::Label))
        return document().scratch.c_str();
    TextBuffer &out = document().text(this, ScratchText::Label);
    if (indexChild) {
        char buffer[24];
        out.push(L'[');
        out.appendAscii(buffer, text::formatInt(keyLengthOrIndex, buffer));
        out.push(L']');
    } else if (key) {
        out.appendUtf8(std::string_view(key, keyLengthOrIndex));
    } else {
        out.append(document().fileName);
    }
    return out.c_str();
}

const VxChar *JsonDocument::JsonNode::typeLabel() const
{
    if (kind() == DictNodeKind::Container)
        return L"dict";
    if (count == 1)
        return valueTypeName(document().values[first].type);
    return tupleTypeLabel(count, document().text());
}

const VxChar *JsonDocument::JsonNode::valueSummary() const
{
    TextBuffer &out = document().text();
    if (kind() == DictNodeKind::Container && fromArray) {
        char buffer[24];
        out.appendAscii(buffer, text::formatInt(count, buffer));
        out.append(count == 1 ? L" entry" : L" entries");
        return out.c_str();
    }
    const bool isDict = kind() == DictNodeKind::Container;
    if (!isDict && count == 1) {
        if (document().appendValue(document().values[first], kSummaryLimit))
            document().remember(this, ScratchText::WholeValue);
        else
            out.push(kEllipsis);
        return out.c_str();
    }
    out.push(isDict ? L'{' : L'[');
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            out.append(L", ");
        const std::size_t room = kSummaryLimit > out.size() ? kSummaryLimit - out.size() : 0;
        const bool fitted = isDict
            ? out.appendUtf8(std::string_view(document().nodes[first + i].key,
                                 document().nodes[first + i].keyLengthOrIndex),
                room)
            : document().appendValue(document().values[first + i], room);
        if (!fitted || (out.size() >= kSummaryLimit && i + 1 < count)) {
            out.push(kEllipsis);
            break;
        }
    }
    out.push(isDict ? L'}' : L']');
    return out.c_str();
}

std::int32_t JsonDocument::JsonNode::childCount() const
{
    return kind() == DictNodeKind::Container ? static_cast<std::int32_t>(count) : 0;
}

const Node *JsonDocument::JsonNode::childAt(std::int32_t i) const
{
    if (i < 0 || i >= childCount())
        return nullptr;
    return &document().nodes[first + static_cast<std::uint32_t>(i)];
}

std::int32_t JsonDocument::JsonNode::valueCount() const
{
    return std::min(totalCount(), kDeliveredValues);
}

std::int32_t JsonDocument::JsonNode::totalCount() const
{
    if (kind() != DictNodeKind::Control)
        return 0;
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(count, std::numeric_limits<std::int32_t>::max()));
}

const JsonDocument::Value *JsonDocument::JsonNode::value(std::int32_t i) const
{
    if (i < 0 || i >= totalCount())
        return nullptr;
    return &document().values[first + static_cast<std::uint32_t>(i)];
}

std::int32_t JsonDocument::JsonNode::valueTypeAt(std::int32_t i) const
{
    const Value *v = value(i);
    return v ? static_cast<std::int32_t>(v->type) : -1;
}

const VxChar *JsonDocument::JsonNode::valueStringAt(std::int32_t i) const
{
    const Value *v = value(i);
    if (!v || v->type != VxValueType::String)
        return L"";
    if (count == 1 && document().holds(this, ScratchText::WholeValue))
        return document().scratch.c_str();
    document().text();
    document().appendValue(*v);
    return document().scratch.c_str();
}

std::int64_t JsonDocument::JsonNode::valueIntAt(std::int32_t i) const
{
    const Value *v = value(i);
    return v && v->type == VxValueType::Integer ? v->integer : 0;
}

double JsonDocument::JsonNode::valueRealAt(std::int32_t i) const
{
    const Value *v = value(i);
    return v && v->type == VxValueType::Real ? v->real : 0.0;
}

const VxChar *JsonDocument::JsonNode::fullValueText() const
{
    TextBuffer &out = document().text();
    if (kind() != DictNodeKind::Control)
        return out.c_str();
    out.push(L'[');
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            out.append(L", ");
        document().appendValue(document().values[first + i]);
    }
    out.push(L']');
    return out.c_str();
}
