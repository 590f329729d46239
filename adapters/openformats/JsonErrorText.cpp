#include "JsonErrorText.h"

#include "JsonScan.h"
#include "TextConversion.h"

#include <algorithm>
#include <string_view>

namespace {

using simdjson::error_code;
namespace ondemand = simdjson::ondemand;

constexpr std::size_t kNoOffset = std::string_view::npos;

// Walks every value so that the on-demand parser stops exactly at the first fault; the DOM
// parser that reads the document reports only what went wrong, not where. The on-demand parser
// does not check nesting itself and must not be led deeper than its depth limit, which a
// document the DOM parser refused for another reason (an unclosed bracket, say) can still reach.
error_code walk(ondemand::value value, std::size_t depthLeft)
{
    ondemand::json_type type;
    if (const auto code = value.type().get(type))
        return code;
    const bool container
        = type == ondemand::json_type::object || type == ondemand::json_type::array;
    if (container && depthLeft == 0)
        return simdjson::DEPTH_ERROR;
    switch (type) {
    case ondemand::json_type::object: {
        ondemand::object object;
        if (const auto code = value.get_object().get(object))
            return code;
        for (auto field : object) {
            std::string_view key;
            ondemand::value child;
            if (const auto code = field.unescaped_key().get(key))
                return code;
            if (const auto code = field.value().get(child))
                return code;
            if (const auto code = walk(child, depthLeft - 1))
                return code;
        }
        return simdjson::SUCCESS;
    }
    case ondemand::json_type::array: {
        ondemand::array array;
        if (const auto code = value.get_array().get(array))
            return code;
        for (auto item : array) {
            ondemand::value child;
            if (const auto code = item.get(child))
                return code;
            if (const auto code = walk(child, depthLeft - 1))
                return code;
        }
        return simdjson::SUCCESS;
    }
    case ondemand::json_type::number:
        return value.get_number().error();
    case ondemand::json_type::string:
        return value.get_string().error();
    case ondemand::json_type::boolean:
        return value.get_bool().error();
    case ondemand::json_type::null:
        return value.is_null().error();
    }
    return simdjson::SUCCESS;
}

std::size_t locateFault(simdjson::padded_string_view json)
{
    ondemand::parser parser;
    ondemand::document document;
    if (parser.iterate(json).get(document))
        return kNoOffset;
    ondemand::value value;
    error_code code = document.get_value().get(value);
    // The document itself is the first level.
    if (!code)
        code = walk(value, parser.max_depth() - 1);
    // Too deep to follow: where the fault lies is unknown.
    if (code == simdjson::DEPTH_ERROR)
        return kNoOffset;
    // With every value read, the location left is the start of any trailing content.
    const char *location = nullptr;
    if (document.current_location().get(location) || !location)
        return code ? json.size() : kNoOffset;
    return static_cast<std::size_t>(location - json.data());
}

std::string lineAndColumn(std::string_view bytes, std::size_t offset)
{
    offset = std::min(offset, bytes.size());
    const std::string_view before = bytes.substr(0, offset);
    const auto line = std::count(before.begin(), before.end(), '\n') + 1;
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column
        = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace

std::string jsonErrorText(simdjson::padded_string_view json, error_code code, std::size_t maxDepth)
{
    const std::string_view bytes(json.data(), json.size());
    switch (code) {
    case simdjson::EMPTY:
        return "Invalid JSON: the file is empty";
    case simdjson::DEPTH_ERROR:
        return "Invalid JSON: nesting deeper than " + std::to_string(maxDepth)
            + " levels is not supported";
    case simdjson::CAPACITY:
        return "The JSON file is too large to read";
    case simdjson::MEMALLOC:
        return "Not enough memory to read the JSON file";
    case simdjson::UTF8_ERROR: {
        const std::size_t offset = text::firstInvalidUtf8(bytes);
        return "Invalid JSON: the text is not valid UTF-8"
            + (offset == kNoOffset ? std::string() : " at " + lineAndColumn(bytes, offset));
    }
    default:
        break;
    }
    // The parser tells where only some faults lie (not, for example, an unescaped control
    // character or an unclosed string); the own scan finds the first fault of the syntax.
    std::size_t offset = jsonscan::firstSyntaxFault(bytes);
    if (offset == kNoOffset)
        offset = locateFault(json);
    std::string reason = "Invalid JSON";
    if (offset != kNoOffset)
        reason += " at " + lineAndColumn(bytes, offset);
    return reason + ": " + simdjson::error_message(code);
}
