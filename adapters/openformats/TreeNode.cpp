/*
 * Holds one node of an image file's tree: texts fixed at construction, children the node owns, and
 * an optional borrowed image bundle. Index lookups check their range and answer with null or an
 * empty string outside it.
 */
#include "TreeNode.h"

#include "ImageBundle.h"

TreeNode::TreeNode(
    DictNodeKind kind, std::wstring label, std::wstring typeLabel, std::wstring summary)
    : Node(Type::Tree),
      nodeKind(kind),
      labelText(std::move(label)),
      typeText(std::move(typeLabel)),
      summaryText(std::move(summary))
{ }

void TreeNode::addChild(std::unique_ptr<TreeNode> child)
{
    children.push_back(std::move(child));
}

void TreeNode::setImages(const ImageBundle *images, std::vector<std::wstring> detailLines)
{
    // Only the pointer is kept, so the bundle must outlive its use here. A second call replaces
    // the detail lines and invalidates pointers obtained from detailLineAt.
    bundle = images;
    details = std::move(detailLines);
}

std::int32_t TreeNode::childCount() const
{
    return static_cast<std::int32_t>(children.size());
}

const Node *TreeNode::childAt(std::int32_t index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    return children[static_cast<std::size_t>(index)].get();
}

const VxChar *TreeNode::objectClass() const
{
    return bundle ? L"image" : L"";
}

std::int32_t TreeNode::objectCount() const
{
    // Without a bundle the node counts as one object.
    return bundle ? bundle->count() : 1;
}

std::int32_t TreeNode::detailLineCount() const
{
    return static_cast<std::int32_t>(details.size());
}

const VxChar *TreeNode::detailLineAt(std::int32_t index) const
{
    if (index < 0 || index >= detailLineCount())
        return L"";
    return details[static_cast<std::size_t>(index)].c_str();
}
