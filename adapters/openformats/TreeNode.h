#ifndef OPENFORMATS_TREENODE_H
#define OPENFORMATS_TREENODE_H

#include "Node.h"

#include <memory>
#include <string>
#include <vector>

// A node with fixed texts, for the small trees of image files.
class TreeNode final : public Node
{
public:
    TreeNode(DictNodeKind kind, std::wstring label, std::wstring typeLabel, std::wstring summary);

    void addChild(std::unique_ptr<TreeNode> child);
    void setImages(const ImageBundle *bundle, std::vector<std::wstring> detailLines);

    DictNodeKind kind() const override { return nodeKind; }
    const VxChar *label() const override { return labelText.c_str(); }
    const VxChar *typeLabel() const override { return typeText.c_str(); }
    const VxChar *valueSummary() const override { return summaryText.c_str(); }
    std::int32_t childCount() const override;
    const Node *childAt(std::int32_t index) const override;
    const VxChar *objectClass() const override;
    std::int32_t objectCount() const override;
    std::int32_t detailLineCount() const override;
    const VxChar *detailLineAt(std::int32_t index) const override;
    std::int32_t detailEntryCount() const override { return detailLineCount(); }
    const ImageBundle *images() const override { return bundle; }

private:
    DictNodeKind nodeKind;
    std::wstring labelText;
    std::wstring typeText;
    std::wstring summaryText;
    std::vector<std::unique_ptr<TreeNode>> children;
    const ImageBundle *bundle = nullptr;
    std::vector<std::wstring> details;
};

#endif // OPENFORMATS_TREENODE_H
