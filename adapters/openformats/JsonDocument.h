#ifndef OPENFORMATS_JSONDOCUMENT_H
#define OPENFORMATS_JSONDOCUMENT_H

#include "Document.h"
#include "JsonSettings.h"
#include "Node.h"
#include "TextBuffer.h"

#include <simdjson.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ImageBundle;

// A JSON file read the way a dictionary reader reads it: objects become dictionaries, arrays
// dictionaries or tuples as the settings say, plain values tuples of one value.
//
// All nodes live in one flat array with the children of a node side by side, and texts stay
// UTF-8 until someone asks for them, inside the parser's buffers or, for a large file, in a copy
// of the document's own, which keeps a large document compact and quick to build.
class JsonDocument final : public Document
{
public:
    JsonDocument(const JsonDocument &) = delete;
    JsonDocument &operator=(const JsonDocument &) = delete;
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

    enum class ScratchText { Other, Label, WholeValue };

    // The viewer's tree holds only this many values of a tuple; the rest come on demand.
    static constexpr std::int32_t kDeliveredValues = 1000;
    // Longest Value column text, in code points, before it is abridged.
    static constexpr std::size_t kSummaryLimit = 120;

public:
    // The buffers a document is built in, kept from one file to the next: the memory of a large
    // file, fresh from the system, costs more to touch than to parse. The workspace must
    // outlive the document built in it and serves one document at a time.
    class Workspace
    {
    public:
        Workspace() = default;
        Workspace(const Workspace &) = delete;
        Workspace &operator=(const Workspace &) = delete;

    private:
        friend class JsonDocument;

        void reserveNodes(std::size_t slots);

        simdjson::dom::parser parser; // keeps the strings of a small document
        std::vector<char> input;
        struct FreeStorage
        {
            void operator()(unsigned char *slots) const { std::free(slots); }
        };
        // Raw slots for nodes: they are never destroyed one by one, since their destructors
        // do nothing but would touch every node.
        std::unique_ptr<unsigned char, FreeStorage> storage;
        std::size_t storageSlots = 0;
        std::vector<Value> values;
    };

    // The texts that the batched walk generates for the records it hands out, and where the
    // records point into them, for the pointers to be set once the texts no longer move. A
    // caller's own lets several threads take records of one document at once.
    struct RecordTexts
    {
        std::string texts;
        std::vector<std::pair<const char **, std::size_t>> generated;
    };

    static std::unique_ptr<JsonDocument> load(const std::string &path, const JsonSettings &settings,
        Workspace &workspace, std::string &error);

    // 32 bytes: a large document has one of these per key and array entry.
    class JsonNode final : public Node
    {
    public:
        JsonNode() : Node(Type::Json) { }

        DictNodeKind kind() const { return static_cast<DictNodeKind>(kindCode); }
        const VxChar *label() const;
        const VxChar *typeLabel() const;
        const VxChar *valueSummary() const;
        bool isIndexChild() const { return indexChild; }
        std::int32_t pathIndex() const
        {
            return indexChild ? static_cast<std::int32_t>(keyLengthOrIndex) : 0;
        }
        std::int32_t childCount() const;
        const Node *childAt(std::int32_t i) const;
        std::int32_t valueCount() const;
        std::int32_t totalCount() const;
        std::int32_t valueTypeAt(std::int32_t i) const;
        const VxChar *valueStringAt(std::int32_t i) const;
        std::int64_t valueIntAt(std::int32_t i) const;
        double valueRealAt(std::int32_t i) const;
        const VxChar *fullValueText() const;
        std::int32_t childRecords(
            std::int32_t first, std::int32_t count, VxNodeRecord *records) const;
        std::int32_t childValueRecords(
            std::int32_t first, std::int32_t count, VxNodeValueRecord *records) const;
        std::int32_t valueRecords(
            std::int32_t first, std::int32_t count, VxValueRecord *records) const;
        // The same, with the generated texts in texts instead of the document's own buffers.
        std::int32_t childValueRecords(std::int32_t first, std::int32_t count,
            VxNodeValueRecord *records, RecordTexts &texts) const;
        std::int32_t valueRecords(std::int32_t first, std::int32_t count, VxValueRecord *records,
            RecordTexts &texts) const;

        const VxChar *objectClass() const { return L""; }
        std::int32_t objectCount() const { return 1; }
        std::int32_t detailLineCount() const { return 0; }
        const VxChar *detailLineAt(std::int32_t) const { return L""; }
        std::int32_t detailEntryCount() const { return 0; }
        const ImageBundle *images() const { return nullptr; }

    private:
        friend class JsonDocument;

        const JsonDocument &document() const;
        const Value *value(std::int32_t i) const;

        void setKind(DictNodeKind kind) { kindCode = static_cast<std::uint8_t>(kind); }

        std::uint8_t kindCode = static_cast<std::uint8_t>(DictNodeKind::Container);
        bool fromArray = false;
        bool indexChild = false;
        std::uint32_t keyLengthOrIndex = 0; // the array position of an index child
        const char *key = nullptr;
        std::uint32_t first = 0; // first child in nodes, or first value in values
        std::uint32_t count = 0;
        std::uint32_t self = 0; // own position in nodes, which leads to the document
    };

private:
    JsonDocument(const std::string &path, const JsonSettings &settings, Workspace &workspace);
    bool build(std::size_t nodeIndex, simdjson::dom::element element, std::string &error);
    bool buildArray(std::size_t nodeIndex, simdjson::dom::array array, std::string &error);
    void buildChildren(std::size_t nodeIndex, std::size_t childCount, bool fromArray);
    void addTuple(std::size_t nodeIndex, simdjson::dom::array array);
    Value scalar(simdjson::dom::element element);
    // The text to point at: the parser's own, or a copy in textBlocks when ownTexts is set.
    const char *keep(std::string_view text);
    Value literal(const JsonSettings::Literal &literal) const;
    std::string pathOf(std::size_t nodeIndex) const;
    TextBuffer &text(const JsonNode *owner = nullptr, ScratchText what = ScratchText::Other) const;
    void remember(const JsonNode *owner, ScratchText what) const;
    bool holds(const JsonNode *owner, ScratchText what) const;
    bool appendValue(const Value &value, std::size_t maxCodePoints = std::string_view::npos) const;
    // A child's record; the texts it generates go to texts.
    void fillRecord(const JsonNode &node, VxNodeRecord &record, RecordTexts &texts) const;
    // A value's record; an escaped text goes to texts.
    void fillValueRecord(const Value &value, VxValueRecord &record, RecordTexts &texts) const;
    // Fills records for children of node from first on, by fill(child, record), into texts
    // cleared first; sets the generated texts' pointers once all are filled.
    template <typename Record, typename Fill>
    std::int32_t fillChildRecords(const JsonNode &node, std::int32_t first, std::int32_t count,
        Record *records, RecordTexts &texts, Fill &&fill) const;

    std::wstring fileName;
    JsonSettings settings;
    // nodes[0] is the root; the slot before it holds the document's address, so that a node
    // needs only its own position to find the document.
    JsonNode *nodes = nullptr;
    std::size_t nodeCount = 0;
    std::vector<Value> &values;
    std::vector<std::size_t> parents; // nodes being built, for error texts
    // Whether keys and texts are copied out of the parser, whose memory is then given back.
    bool ownTexts = false;
    std::vector<std::unique_ptr<char[]>> textBlocks;
    char *textFree = nullptr;
    std::size_t textRoom = 0;
    mutable TextBuffer scratch; // the text handed out last
    // What scratch holds, so that a text asked for again is not built again: the viewer asks a
    // key child for its label twice in a row, and a single text value for its summary and then
    // for the value itself.
    mutable const JsonNode *scratchOwner = nullptr;
    mutable ScratchText scratchText = ScratchText::Other;
    // The texts of the child records and of the value records handed out last, by the calls
    // without texts of the caller's own.
    mutable RecordTexts childTexts;
    mutable RecordTexts valueTexts;
};

// The slot before the root holds the document's address (see load()).
inline const JsonDocument &JsonDocument::JsonNode::document() const
{
    const auto *slot = reinterpret_cast<const unsigned char *>(this - self) - sizeof(JsonNode);
    const JsonDocument *owner = nullptr;
    std::memcpy(&owner, slot, sizeof owner);
    return *owner;
}

#endif // OPENFORMATS_JSONDOCUMENT_H
