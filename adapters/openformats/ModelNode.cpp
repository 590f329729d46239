/*
 * Builds the model tree and answers the viewer's requests about its nodes. A node with a column is
 * a leaf, a node without one is a dictionary or an array of child nodes. All nodes of a tree write
 * their texts into one shared scratch buffer, which each such request clears first, so a returned
 * text must be used or copied before the next one is asked for.
 */
#include "ModelNode.h"

#include "TextBuffer.h"
#include "TextConversion.h"

#include <algorithm>
#include <limits>

namespace {

// The viewer's tree holds only this many values of a tuple; the rest come on demand.
constexpr std::size_t kDeliveredValues = 1000;
// Longest Value column text, in code points, before it is abridged.
constexpr std::size_t kSummaryLimit = 120;
constexpr wchar_t kEllipsis = 0x2026;

} // namespace

ModelNode::ModelNode(std::wstring label, TextBuffer &scratch)
    : Node(Type::Model), labelText(std::move(label)), scratch(scratch)
{ }

// Children are held by pointer, so the returned reference stays valid while more siblings are
// added. A position of -1 marks a child found by key; 0 and above is its place in an array.
ModelNode &ModelNode::append(std::wstring label, std::int32_t position)
{
    children.push_back(std::make_unique<ModelNode>(std::move(label), scratch));
    children.back()->index = position;
    return *children.back();
}

ModelNode &ModelNode::addGroup(std::string_view key)
{
    return append(text::fromUtf8(key), -1);
}

ModelNode &ModelNode::addEntry(std::string_view label)
{
    array = true;
    // Only entries advance this counter, so they are numbered 0, 1, 2 even if keyed children stand
    // between them.
    return append(text::fromUtf8(label), entries++);
}

void ModelNode::addValues(std::string_view key, ValueColumn column)
{
    ModelNode &node = append(text::fromUtf8(key), -1);
    node.values = std::make_unique<ValueColumn>(std::move(column));
}

void ModelNode::addText(std::string_view key, std::string_view value)
{
    addValues(key, ValueColumn::texts({text::fromUtf8(value)}));
}

void ModelNode::addInt(std::string_view key, std::int64_t value)
{
    addValues(key, ValueColumn::integers({value}));
}

void ModelNode::addReal(std::string_view key, double value)
{
    addValues(key, ValueColumn::reals({value}));
}

// Searches in order and returns the first match, or null when no child has the key.
const ModelNode *ModelNode::child(std::string_view key) const
{
    const std::wstring wanted = text::fromUtf8(key);
    for (const auto &node : children) {
        if (node->labelText == wanted)
            return node.get();
    }
    return nullptr;
}

const VxChar *ModelNode::typeLabel() const
{
    if (!values)
        return L"dict";
    // A single value shows its own type; an empty column is labelled as a tuple, like one of
    // several values.
    if (values->size() == 1)
        return valueTypeName(values->typeAt(0));
    scratch.clear();
    return tupleTypeLabel(std::int64_t(values->size()), scratch);
}

// An array gives its number of entries, a single value appears without brackets, and the rest is
// listed up to the limit: values in square brackets, keys in braces. The ellipsis and the closing
// bracket come on top of the limit.
const VxChar *ModelNode::valueSummary() const
{
    scratch.clear();
    char buffer[24];
    if (!values && array) {
        scratch.appendAscii(buffer, text::formatInt(childCount(), buffer));
        scratch.append(childCount() == 1 ? L" entry" : L" entries");
        return scratch.c_str();
    }
    if (values && values->size() == 1) {
        if (!values->appendTo(scratch, 0, kSummaryLimit))
            scratch.push(kEllipsis);
        return scratch.c_str();
    }
    const std::size_t count = values ? values->size() : children.size();
    scratch.push(values ? L'[' : L'{');
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            scratch.append(L", ");
        // The separator can pass the limit: a text of 119 characters grows to 121, and an
        // unguarded subtraction would wrap to a huge room.
        const std::size_t room
            = kSummaryLimit > scratch.size() ? kSummaryLimit - scratch.size() : 0;
        bool fitted = true;
        if (values) {
            fitted = values->appendTo(scratch, i, room);
        } else {
            const std::wstring &key = children[i]->labelText;
            fitted = key.size() <= room;
            scratch.append(std::wstring_view(key).substr(0, room));
        }
        // A text that is exactly full gets the ellipsis only if more items follow.
        if (!fitted || (scratch.size() >= kSummaryLimit && i + 1 < count)) {
            scratch.push(kEllipsis);
            break;
        }
    }
    scratch.push(values ? L']' : L'}');
    return scratch.c_str();
}

std::int32_t ModelNode::childCount() const
{
    return static_cast<std::int32_t>(children.size());
}

const Node *ModelNode::childAt(std::int32_t i) const
{
    if (i < 0 || i >= childCount())
        return nullptr;
    return children[static_cast<std::size_t>(i)].get();
}

// The interface counts in 32 bits, so longer columns are capped at the largest such number.
std::int32_t ModelNode::totalCount() const
{
    if (!values)
        return 0;
    return static_cast<std::int32_t>(
        std::min<std::size_t>(values->size(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t ModelNode::valueCount() const
{
    return std::min<std::int32_t>(totalCount(), kDeliveredValues);
}

// Checks against the total, not the delivered count: of 1500 values the tree carries 1000, yet
// value 1200 can still be requested. Outside the range the getters answer -1, an empty text or
// zero.
bool ModelNode::holds(std::int32_t i) const
{
    return values && i >= 0 && i < totalCount();
}

std::int32_t ModelNode::valueTypeAt(std::int32_t i) const
{
    return holds(i) ? static_cast<std::int32_t>(values->typeAt(std::size_t(i))) : -1;
}

const VxChar *ModelNode::valueStringAt(std::int32_t i) const
{
    return holds(i) ? values->textAt(std::size_t(i)) : L"";
}

std::int64_t ModelNode::valueIntAt(std::int32_t i) const
{
    return holds(i) ? values->intAt(std::size_t(i)) : 0;
}

double ModelNode::valueRealAt(std::int32_t i) const
{
    return holds(i) ? values->realAt(std::size_t(i)) : 0.0;
}

// Unlike the summary, this has no length limit and puts brackets around a single value too.
const VxChar *ModelNode::fullValueText() const
{
    scratch.clear();
    if (!values)
        return scratch.c_str();
    scratch.push(L'[');
    const std::size_t all = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = 0; i < values->size(); ++i) {
        if (i > 0)
            scratch.append(L", ");
        values->appendTo(scratch, i, all);
    }
    scratch.push(L']');
    return scratch.c_str();
}
