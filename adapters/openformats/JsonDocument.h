#ifndef OPENFORMATS_JSONDOCUMENT_H
#define OPENFORMATS_JSONDOCUMENT_H

#include "Document.h"
#include "JsonSettings.h"
#include "Node.h"

#include <simdjson.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A JSON file read the way a dictionary reader reads it: objects become dictionaries, arrays
// dictionaries or tuples as the settings say, plain values tuples of one value.
//
// All nodes live in one flat array with the children of a node side by side, and texts stay
// UTF-8 inside the parser's buffers until someone asks for them, so that building and walking
// a large document costs little more than the parse itself.
class JsonDocument final : public Document
{
public:
    static std::unique_ptr<JsonDocument> load(
        const std::string &path, const JsonSettings &settings, std::string &error);
    const Node *root() const override;

private:
    struct Value
    {
        VxValueType type;
        std::uint32_t length; // of text
        union {
            const char *text;
            std::int64_t integer;
            double real;
        };
    };

    class JsonNode final : public Node
    {
    public:
        DictNodeKind kind() const override { return nodeKind; }
        const VxChar *label() const override;
        const VxChar *typeLabel() const override;
        const VxChar *valueSummary() const override;
        bool isIndexChild() const override { return index >= 0; }
        std::int32_t pathIndex() const override { return index >= 0 ? index : 0; }
        std::int32_t childCount() const override;
        const Node *childAt(std::int32_t i) const override;
        std::int32_t valueCount() const override;
        std::int32_t totalCount() const override;
        std::int32_t valueTypeAt(std::int32_t i) const override;
        const VxChar *valueStringAt(std::int32_t i) const override;
        std::int64_t valueIntAt(std::int32_t i) const override;
        double valueRealAt(std::int32_t i) const override;
        const VxChar *fullValueText() const override;

        const JsonDocument *document = nullptr;
        const char *key = nullptr;
        std::uint32_t keyLength = 0;
        std::int32_t index = -1; // array position of an index child, else -1
        std::uint32_t first = 0; // first child in nodes, or first value in values
        std::uint32_t count = 0;
        DictNodeKind nodeKind = DictNodeKind::Container;
        bool fromArray = false;

    private:
        const Value *value(std::int32_t i) const;
    };

    JsonDocument(const std::string &path, const JsonSettings &settings);
    bool build(std::size_t nodeIndex, simdjson::dom::element element, std::string &error);
    bool buildArray(std::size_t nodeIndex, simdjson::dom::array array, std::string &error);
    void buildChildren(std::size_t nodeIndex, std::size_t childCount, bool fromArray);
    void addTuple(std::size_t nodeIndex, simdjson::dom::array array);
    Value scalar(simdjson::dom::element element) const;
    Value literal(const JsonSettings::Literal &literal) const;
    std::string pathOf(std::size_t nodeIndex) const;
    bool appendValue(const Value &value, std::size_t maxCodePoints = std::string_view::npos) const;

    std::wstring fileName;
    JsonSettings settings;
    simdjson::dom::parser parser;
    std::vector<JsonNode> nodes; // nodes[0] is the root
    std::vector<Value> values;
    std::vector<std::size_t> parents; // nodes being built, for error texts
    mutable std::wstring scratch; // the text handed out last
};

#endif // OPENFORMATS_JSONDOCUMENT_H
