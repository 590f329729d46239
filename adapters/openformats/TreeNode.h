/*
 * Declares a tree node that answers the Node interface from stored strings and carries no values
 * of its own, so the value queries return constants. A tree is built by constructing nodes,
 * handing children to their parent with addChild and attaching a bundle and detail lines with
 * setImages. After that the const methods only read this state.
 */
#ifndef OPENFORMATS_TREENODE_H
#define OPENFORMATS_TREENODE_H

#include "Node.h"
#include "VxAdapterApi.h"

#include <memory>
#include <string>
#include <vector>

class ImageBundle;

// A node with fixed texts, for the small trees of image files.
class TreeNode final : public Node
{
public:
    TreeNode(DictNodeKind kind, std::wstring label, std::wstring typeLabel, std::wstring summary);

    // Takes ownership; children keep the order in which they were added, which is the index
    // childAt uses.
    void addChild(std::unique_ptr<TreeNode> child);
    void setImages(const ImageBundle *bundle, std::vector<std::wstring> detailLines);

    DictNodeKind kind() const { return nodeKind; }
    // The returned pointer refers to the node's own string and is valid only while the node lives.
    const VxChar *label() const { return labelText.c_str(); }
    const VxChar *typeLabel() const { return typeText.c_str(); }
    const VxChar *valueSummary() const { return summaryText.c_str(); }
    bool isIndexChild() const { return false; }
    std::int32_t pathIndex() const { return 0; }
    std::int32_t childCount() const;
    const Node *childAt(std::int32_t index) const;

    std::int32_t valueCount() const { return 0; }
    std::int32_t totalCount() const { return 0; }
    // With valueCount at 0 there is no valid index, so the result is -1 for whatever is asked.
    std::int32_t valueTypeAt(std::int32_t) const { return -1; }
    const VxChar *valueStringAt(std::int32_t) const { return L""; }
    std::int64_t valueIntAt(std::int32_t) const { return 0; }
    double valueRealAt(std::int32_t) const { return 0.0; }
    const VxChar *fullValueText() const { return L""; }
    // The few nodes of an image file are walked node by node.
    std::int32_t childRecords(std::int32_t, std::int32_t, VxNodeRecord *) const { return -1; }
    std::int32_t childValueRecords(std::int32_t, std::int32_t, VxNodeValueRecord *) const
    {
        return -1;
    }
    std::int32_t valueRecords(std::int32_t, std::int32_t, VxValueRecord *) const { return 0; }

    const VxChar *objectClass() const;
    std::int32_t objectCount() const;
    std::int32_t detailLineCount() const;
    const VxChar *detailLineAt(std::int32_t index) const;
    std::int32_t detailEntryCount() const { return detailLineCount(); }
    const ImageBundle *images() const { return bundle; }

private:
    DictNodeKind nodeKind;
    std::wstring labelText;
    std::wstring typeText;
    std::wstring summaryText;
    std::vector<std::unique_ptr<TreeNode>> children;
    // Not owned; null means the node has no images, which objectClass and objectCount test.
    const ImageBundle *bundle = nullptr;
    std::vector<std::wstring> details;
};

#endif // OPENFORMATS_TREENODE_H
