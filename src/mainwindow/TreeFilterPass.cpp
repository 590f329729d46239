#include "TreeFilterPass.h"

#include "NodeTreeItem.h"

#include <QTreeView>
#include <QTreeWidgetItem>

TreeFilterPass::TreeFilterPass(QTreeView *view, QTreeWidgetItem *scope,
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
    m_rowStack.push_back(RowFrame{scope, scopeIndex, 0, 1, false});
}

bool TreeFilterPass::run(std::int64_t maxSteps)
{
    for (std::int64_t step = 0; step < maxSteps && m_phase != Phase::Done; ++step) {
        switch (m_phase) {
        case Phase::Match:
            matchStep();
            break;
        case Phase::Apply:
            applyStep();
            break;
        case Phase::Clear:
            clearStep();
            break;
        case Phase::Done:
            break;
        }
        ++m_steps;
    }
    return isDone();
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

// One row under the current parent: its flag, then, when it shows, the rows below it. A row
// below a hidden row cannot be seen whatever its own flag says; leaving those alone spares the
// view one persistent index per row. Rows not made yet get their flags when they are made.
void TreeFilterPass::applyStep()
{
    RowFrame &top = m_rowStack.back();
    if (top.nextRow >= top.item->childCount()) {
        if (top.expand && !m_view->isExpanded(top.index))
            m_view->setExpanded(top.index, true);
        m_rowStack.pop_back();
        if (m_rowStack.empty())
            m_phase = Phase::Done;
        return;
    }
    const int row = top.nextRow++;
    const std::uint32_t position = top.nextPosition;
    top.nextPosition = m_subtreeEnd[position];
    const std::uint8_t flags = m_flags[position];
    setChildRowHidden(m_view, top.item, top.index, row, !(flags & Shown));
    if (!(flags & Shown))
        return;
    QTreeWidgetItem *item = top.item->child(row);
    const bool expand = flags & ChildShown;
    if (expand && NodeTreeItem::of(item)->childRowsPending())
        m_makeRows(item);
    if (item->childCount() == 0)
        return;
    const QModelIndex index = m_view->model()->index(row, 0, top.index);
    m_rowStack.push_back(RowFrame{item, index, 0, position + 1, expand});
}

void TreeFilterPass::clearStep()
{
    RowFrame &top = m_rowStack.back();
    if (top.nextRow >= top.item->childCount()) {
        m_rowStack.pop_back();
        if (m_rowStack.empty())
            m_phase = Phase::Done;
        return;
    }
    const int row = top.nextRow++;
    setChildRowHidden(m_view, top.item, top.index, row, false);
    QTreeWidgetItem *item = top.item->child(row);
    if (item->childCount() == 0)
        return;
    const QModelIndex index = m_view->model()->index(row, 0, top.index);
    m_rowStack.push_back(RowFrame{item, index, 0, 0, false});
}
