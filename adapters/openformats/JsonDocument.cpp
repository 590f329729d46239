#include "JsonDocument.h"

#include "JsonErrorText.h"
#include "TextConversion.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The viewer's tree holds only this many values of a tuple; the rest come on demand.
constexpr std::int32_t kDeliveredValues = 1000;
// Longest Value column text, in code points, before it is abridged.
constexpr std::size_t kSummaryLimit = 120;
constexpr wchar_t kEllipsis = 0x2026;

std::wstring baseName(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return text::fromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

JsonDocument::JsonDocument(const std::string &path, const JsonSettings &settings)
    : fileName(baseName(path)), settings(settings)
{ }

std::unique_ptr<JsonDocument> JsonDocument::load(
    const std::string &path, const JsonSettings &settings, std::string &error)
{
    simdjson::padded_string json;
    if (const auto code = simdjson::padded_string::load(path).get(json)) {
        error = "Cannot read " + path + ": " + simdjson::error_message(code);
        return {};
    }
    std::unique_ptr<JsonDocument> document(new JsonDocument(path, settings));
    simdjson::dom::element root;
    if (const auto code = document->parser.parse(json).get(root)) {
        error = jsonErrorText(json, code, document->parser.max_depth());
        return {};
    }
    if (root.type() != simdjson::dom::element_type::OBJECT) {
        error = "The top level of a JSON dictionary file must be an object";
        return {};
    }
    document->nodes.emplace_back();
    document->nodes.front().document = document.get();
    if (!document->build(0, root, error))
        return {};
    return document;
}

const Node *JsonDocument::root() const
{
    return &nodes.front();
}

void JsonDocument::buildChildren(std::size_t nodeIndex, std::size_t childCount, bool fromArray)
{
    const std::size_t first = nodes.size();
    JsonNode &node = nodes[nodeIndex];
    node.nodeKind = DictNodeKind::Container;
    node.fromArray = fromArray;
    node.first = static_cast<std::uint32_t>(first);
    node.count = static_cast<std::uint32_t>(childCount);
    nodes.resize(first + childCount);
    for (std::size_t i = first; i < nodes.size(); ++i)
        nodes[i].document = this;
}

bool JsonDocument::build(std::size_t nodeIndex, simdjson::dom::element element, std::string &error)
{
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::OBJECT: {
        const simdjson::dom::object object = element.get_object().value_unsafe();
        const std::size_t first = nodes.size();
        buildChildren(nodeIndex, object.size(), false);
        parents.push_back(nodeIndex);
        std::size_t child = first;
        for (const simdjson::dom::key_value_pair field : object) {
            nodes[child].key = field.key.data();
            nodes[child].keyLength = static_cast<std::uint32_t>(field.key.size());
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
        node.nodeKind = DictNodeKind::Control;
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
    const std::size_t first = nodes.size();
    buildChildren(nodeIndex, array.size(), true);
    parents.push_back(nodeIndex);
    std::int32_t position = 0;
    for (const simdjson::dom::element item : array) {
        const std::size_t child = first + static_cast<std::size_t>(position);
        nodes[child].index = position++;
        if (!build(child, item, error))
            return false;
    }
    parents.pop_back();
    return true;
}

void JsonDocument::addTuple(std::size_t nodeIndex, simdjson::dom::array array)
{
    JsonNode &node = nodes[nodeIndex];
    node.nodeKind = DictNodeKind::Control;
    node.first = static_cast<std::uint32_t>(values.size());
    node.count = static_cast<std::uint32_t>(array.size());
    values.reserve(values.size() + node.count);
    for (const simdjson::dom::element item : array)
        values.push_back(scalar(item));
}

JsonDocument::Value JsonDocument::scalar(simdjson::dom::element element) const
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
        value.text = string.data();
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
        if (node.index >= 0)
            path += "[" + std::to_string(node.index) + "]";
        else
            path.append(node.key, node.keyLength);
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
        text::appendAscii(scratch, buffer, text::formatInt(value.integer, buffer));
        return true;
    case VxValueType::Real:
        text::appendAscii(scratch, buffer, text::formatReal(value.real, buffer));
        return true;
    case VxValueType::String:
        return text::appendUtf8(scratch, std::string_view(value.text, value.length), maxCodePoints);
    }
    return true;
}

const VxChar *JsonDocument::JsonNode::label() const
{
    std::wstring &out = document->scratch;
    out.clear();
    if (index >= 0) {
        char buffer[24];
        out.push_back(L'[');
        text::appendAscii(out, buffer, text::formatInt(index, buffer));
        out.push_back(L']');
    } else if (key) {
        text::appendUtf8(out, std::string_view(key, keyLength));
    } else {
        out = document->fileName;
    }
    return out.c_str();
}

const VxChar *JsonDocument::JsonNode::typeLabel() const
{
    if (nodeKind == DictNodeKind::Container)
        return L"dict";
    if (count == 1) {
        switch (document->values[first].type) {
        case VxValueType::Integer:
            return L"integer";
        case VxValueType::Real:
            return L"real";
        case VxValueType::String:
            return L"string";
        }
    }
    std::wstring &out = document->scratch;
    out.assign(L"tuple[");
    char buffer[24];
    text::appendAscii(out, buffer, text::formatInt(count, buffer));
    out.push_back(L']');
    return out.c_str();
}

const VxChar *JsonDocument::JsonNode::valueSummary() const
{
    std::wstring &out = document->scratch;
    out.clear();
    if (nodeKind == DictNodeKind::Container && fromArray) {
        char buffer[24];
        text::appendAscii(out, buffer, text::formatInt(count, buffer));
        out.append(count == 1 ? L" entry" : L" entries");
        return out.c_str();
    }
    const bool isDict = nodeKind == DictNodeKind::Container;
    if (!isDict && count == 1) {
        if (!document->appendValue(document->values[first], kSummaryLimit))
            out.push_back(kEllipsis);
        return out.c_str();
    }
    out.push_back(isDict ? L'{' : L'[');
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            out.append(L", ");
        const std::size_t room = kSummaryLimit > out.size() ? kSummaryLimit - out.size() : 0;
        const bool fitted = isDict ? text::appendUtf8(out,
                                std::string_view(document->nodes[first + i].key,
                                    document->nodes[first + i].keyLength),
                                room)
                                   : document->appendValue(document->values[first + i], room);
        if (!fitted || (out.size() >= kSummaryLimit && i + 1 < count)) {
            out.push_back(kEllipsis);
            break;
        }
    }
    out.push_back(isDict ? L'}' : L']');
    return out.c_str();
}

std::int32_t JsonDocument::JsonNode::childCount() const
{
    return nodeKind == DictNodeKind::Container ? static_cast<std::int32_t>(count) : 0;
}

const Node *JsonDocument::JsonNode::childAt(std::int32_t i) const
{
    if (i < 0 || i >= childCount())
        return nullptr;
    return &document->nodes[first + static_cast<std::uint32_t>(i)];
}

std::int32_t JsonDocument::JsonNode::valueCount() const
{
    return std::min(totalCount(), kDeliveredValues);
}

std::int32_t JsonDocument::JsonNode::totalCount() const
{
    if (nodeKind != DictNodeKind::Control)
        return 0;
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(count, std::numeric_limits<std::int32_t>::max()));
}

const JsonDocument::Value *JsonDocument::JsonNode::value(std::int32_t i) const
{
    if (i < 0 || i >= totalCount())
        return nullptr;
    return &document->values[first + static_cast<std::uint32_t>(i)];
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
    document->scratch.clear();
    document->appendValue(*v);
    return document->scratch.c_str();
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
    std::wstring &out = document->scratch;
    out.clear();
    if (nodeKind != DictNodeKind::Control)
        return out.c_str();
    out.reserve(static_cast<std::size_t>(count) * 8 + 2);
    out.push_back(L'[');
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            out.append(L", ");
        document->appendValue(document->values[first + i]);
    }
    out.push_back(L']');
    return out.c_str();
}
