#ifndef OPENFORMATS_MODELNODE_H
#define OPENFORMATS_MODELNODE_H

#include "Node.h"
#include "ValueColumn.h"
#include "VxAdapterApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ImageBundle;
class TextBuffer;

// A node of the tree of a 3D object model or a deep-learning model: a dictionary, an array of
// entries, or a tuple whose values stay in their column. The viewer gets the first values of a
// tuple with the tree and the complete list on request.
class ModelNode final : public Node
{
public:
    // scratch holds the texts built on request; it must outlive the node.
    ModelNode(std::wstring label, TextBuffer &scratch);

    // The children appended last come last. Keys name dictionary entries, labels name array
    // entries, which the viewer addresses by position.
    ModelNode &addGroup(std::string_view key);
    ModelNode &addEntry(std::string_view label);
    void addValues(std::string_view key, ValueColumn values);
    void addText(std::string_view key, std::string_view value);
    void addInt(std::string_view key, std::int64_t value);
    void addReal(std::string_view key, double value);
    // Marks a group as an array: its summary counts entries instead of naming keys.
    void setArray() { array = true; }
    const ModelNode *child(std::string_view key) const;

    DictNodeKind kind() const { return values ? DictNodeKind::Control : DictNodeKind::Container; }
    const VxChar *label() const { return labelText.c_str(); }
    const VxChar *typeLabel() const;
    const VxChar *valueSummary() const;
    bool isIndexChild() const { return index >= 0; }
    std::int32_t pathIndex() const { return index >= 0 ? index : 0; }
    std::int32_t childCount() const;
    const Node *childAt(std::int32_t i) const;

    std::int32_t valueCount() const;
    std::int32_t totalCount() const;
    std::int32_t valueTypeAt(std::int32_t i) const;
    const VxChar *valueStringAt(std::int32_t i) const;
    std::int64_t valueIntAt(std::int32_t i) const;
    double valueRealAt(std::int32_t i) const;
    const VxChar *fullValueText() const;
    const ValueColumn *column() const { return values.get(); }
    // Models are walked node by node.
    std::int32_t childRecords(std::int32_t, std::int32_t, VxNodeRecord *) const { return -1; }
    std::int32_t childValueRecords(std::int32_t, std::int32_t, VxNodeValueRecord *) const
    {
        return -1;
    }
    std::int32_t valueRecords(std::int32_t, std::int32_t, VxValueRecord *) const { return -1; }

    const VxChar *objectClass() const { return L""; }
    std::int32_t objectCount() const { return 1; }
    std::int32_t detailLineCount() const { return 0; }
    const VxChar *detailLineAt(std::int32_t) const { return L""; }
    std::int32_t detailEntryCount() const { return 0; }
    const ImageBundle *images() const { return nullptr; }

private:
    ModelNode &append(std::wstring label, std::int32_t index);
    bool holds(std::int32_t i) const;

    std::wstring labelText;
    TextBuffer &scratch;
    std::int32_t index = -1;
    std::int32_t entries = 0; // array entries among the children
    bool array = false;
    std::unique_ptr<ValueColumn> values;
    std::vector<std::unique_ptr<ModelNode>> children;
};

#endif // OPENFORMATS_MODELNODE_H
