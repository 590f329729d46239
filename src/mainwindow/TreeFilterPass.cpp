#include "TreeFilterPass.h"

#include "NavigableTreeWidget.h"
#include "NodeTreeItem.h"

#include <QTreeWidgetItem>

#include <algorithm>
#include <limits>

TreeFilterPass::TreeFilterPass(NavigableTreeWidget *view, QTreeWidgetItem *scope,
    const QModelIndex &scopeIndex, const DictNode &scopeNode, const QString &text,
    RowMaker makeRows)
    : m_view(view),
      m_text(text),
      m_matcher(text, Qt::CaseInsensitive),
      m_makeRows(std::move(makeRows)),
      m_phase(text.isEmpty() ? Phase::Clear : Phase::Match)
{
    if (m_phase == Phase::Match) {
        // Position 0 is the scope itself, which the filter neither shows nor hides.
        m_flags.push_back(0);
        m_subtreeEnd.push_back(0);
        m_matchStack.push_back(MatchFrame{&scopeNode, 0, 0});
    }
    m_rowStack.push_back(RowFrame{scope, scopeIndex, 0, view->isInTree(scope), false});
}

bool TreeFilterPass::run(std::int64_t maxSteps)
{
    const std::int64_t start = m_steps;
    while (m_phase != Phase::Done && (m_steps - start < maxSteps || m_rowsOut > 0)) {
        if (m_phase == Phase::Match) {
            matchStep();
            ++m_steps;
            // The rows are written from a slice of their own.
            if (m_phase != Phase::Match)
                break;
        } else {
            rowStep();
        }
    }
    return isDone();
}

void TreeFilterPass::runToEnd()
{
    while (!run(std::numeric_limits<std::int64_t>::max())) { }
}

bool TreeFilterPass::matches(const DictNode &node) const
{
    // The type column is left out on purpose: type names would match nearly every row.
    return m_matcher.indexIn(node.label) >= 0 || m_matcher.indexIn(node.valueSummary) >= 0;
}

// Pre-order down, verdicts on the way back up: a node shows when it matches or a child shows.
void TreeFilterPass::matchStep()
{
    MatchFrame &top = m_matchStack.back();
    if (top.nextChild < top.node->children.size()) {
        const DictNode *child = top.node->children[top.nextChild++].get();
        const auto position = static_cast<std::uint32_t>(m_flags.size());
        // Most nodes are leaves, whose verdict needs no frame of their own.
        if (child->children.empty()) {
            const bool shown = matches(*child);
            m_flags.push_back(shown ? Shown : 0);
            m_subtreeEnd.push_back(position + 1);
            if (shown)
                m_flags[top.position] |= ChildShown;
            return;
        }
        m_flags.push_back(0);
        m_subtreeEnd.push_back(0);
        m_matchStack.push_back(MatchFrame{child, 0, position});
        return;
    }
    const MatchFrame done = top;
    m_matchStack.pop_back();
    std::uint8_t &flags = m_flags[done.position];
    if ((flags & ChildShown) || (!m_matchStack.empty() && matches(*done.node)))
        flags |= Shown;
    m_subtreeEnd[done.position] = static_cast<std::uint32_t>(m_flags.size());
    if (m_matchStack.empty()) {
        m_phase = Phase::Apply;
        return;
    }
    if (flags & Shown)
        m_flags[m_matchStack.back().position] |= ChildShown;
}

void TreeFilterPass::rowStep()
{
    RowFrame &top = m_rowStack.back();
    if (!top.visited) {
        visitRow(top);
        return;
    }
    if (!finishRow(top))
        return;
    m_rowStack.pop_back();
    if (m_rowStack.empty())
        m_phase = Phase::Done;
}

// All child rows of the row at once: their flags, which of them are to be in the tree, and,
// for those that show, a frame for the rows below them. A row below a hidden row cannot be seen
// whatever its own flag says, so the pass goes no further down there. Rows not made yet get
// their flags when they are made.
void TreeFilterPass::visitRow(RowFrame &frame)
{
    frame.visited = true;
    QTreeWidgetItem *parent = frame.item;
    const int count = m_view->childRowCount(parent);
    m_steps += count + 1;
    const bool clearing = m_phase == Phase::Clear;
    QList<QTreeWidgetItem *> shown;
    shown.reserve(count);
    std::vector<RowFrame> below;
    std::vector<int> belowAt; // their places among the shown rows
    const bool topLevel = parent == m_view->invisibleRootItem();
    int kept = 0; // shown rows already in the tree below parent
    std::uint32_t position = frame.position + 1;
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *row = m_view->childRow(parent, i);
        NodeTreeItem *item = NodeTreeItem::of(row);
        const std::uint8_t flags = clearing ? std::uint8_t(Shown) : m_flags[position];
        const std::uint32_t rowPosition = position;
        if (!clearing)
            position = m_subtreeEnd[position];
        const bool show = flags & Shown;
        item->setRowHidden(!show);
        if (!show)
            continue;
        if (topLevel ? row->treeWidget() == m_view : row->parent() == parent)
            ++kept;
        shown.append(row);
        const bool expand = flags & ChildShown;
        if (expand && item->childRowsPending())
            m_makeRows(row);
        if (m_view->childRowCount(row) == 0)
            continue;
        below.push_back(RowFrame{row, QModelIndex(), rowPosition, false, expand});
        belowAt.push_back(int(shown.size()) - 1);
    }
    const int removed = parent->childCount() - kept;
    const int added = int(shown.size()) - kept;
    if (frame.inTree && (removed > 0 || added > 0)
        && !NavigableTreeWidget::fewRowChanges(removed, added)) {
        frame.batch = true;
        frame.shownRows = shown;
        // Rows out of the tree now are changed below without the view, between the window's
        // events if need be; the others wait until they are out too.
        std::vector<RowFrame> belowOut;
        for (RowFrame &child : below) {
            if (m_view->isInTree(child.item))
                frame.belowKept.push_back(std::move(child));
            else
                belowOut.push_back(std::move(child));
        }
        pushFrames(belowOut);
        return;
    }
    if (removed > 0 || added > 0)
        m_view->setShownChildRows(parent, shown);
    if (frame.inTree) {
        const QModelIndex parentIndex = frame.index;
        for (std::size_t i = 0; i < below.size(); ++i) {
            below[i].inTree = true;
            below[i].index = m_view->model()->index(belowAt[i], 0, parentIndex);
        }
    }
    pushFrames(below);
}

// The frames pushed move the stack, and every frame on it with them.
void TreeFilterPass::pushFrames(std::vector<RowFrame> &frames)
{
    for (std::size_t i = frames.size(); i-- > 0;)
        m_rowStack.push_back(std::move(frames[i]));
}

bool TreeFilterPass::finishRow(RowFrame &frame)
{
    if (frame.batch && !frame.rowsOut) {
        frame.rowsOut = true;
        ++m_rowsOut;
        m_view->takeChildRowsOut(frame.item);
        std::vector<RowFrame> kept = std::move(frame.belowKept);
        for (RowFrame &child : kept)
            child.inTree = false;
        // frame is not to be touched once the stack has moved.
        pushFrames(kept);
        return false;
    }
    if (frame.rowsOut) {
        // With the rows below done, a part of the rows back leaves a whole tree, so the pass
        // may stop between parts.
        if (frame.rowsBack < 0) {
            frame.rowsBack = 0;
            --m_rowsOut;
        }
        constexpr int kRowsPerPart = 4096;
        const int count = std::min(kRowsPerPart, int(frame.shownRows.size()) - frame.rowsBack);
        m_view->putChildRowsBack(frame.item, frame.shownRows, frame.rowsBack, count);
        frame.rowsBack += count;
        m_steps += count;
        if (frame.rowsBack < frame.shownRows.size())
            return false;
    }
    if (!frame.expand)
        return true;
    // Out of the tree, the expansion is made when the row is put back.
    NodeTreeItem::of(frame.item)->setExpandWanted(true);
    if (frame.inTree && !m_view->isExpanded(frame.index))
        m_view->setExpanded(frame.index, true);
    return true;
}
