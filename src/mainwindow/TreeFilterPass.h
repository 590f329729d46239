#ifndef TREEFILTERPASS_H
#define TREEFILTERPASS_H

#include "DictNode.h"

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringMatcher>

#include <cstdint>
#include <functional>
#include <vector>

class NavigableTreeWidget;
class QTreeWidgetItem;

// One application of the tree filter to the rows below a row, in steps that can stop and go
// on later, so that a large document is filtered without holding up the window.
//
// A filter text first matches the nodes (not the rows: rows below a row may not be made yet)
// and then writes the rows' hidden and expanded flags, putting in the tree exactly the rows
// that show (each parent whose rows change has them replaced at once; see NodeTreeItem). A row
// shows when its key or value summary contains the text, ignoring case, or when a row below it
// does; a row with a matching child is expanded; the filter never collapses a row. Only rows whose
// parent is shown get their flags written, and rows are made only on the way to a match. An empty
// text shows every row that exists and leaves the expanded flags alone.
//
// Between two calls of run() the rows must not be removed; rows may be added, also below
// rows the pass has passed (whoever adds them filters them). A pass never stops while rows it
// took out of the tree to change what lies below them are still out.
class TreeFilterPass
{
public:
    using RowMaker = std::function<void(QTreeWidgetItem *)>;

    // scope is the row whose children are filtered (the tree's invisible root for all rows),
    // scopeIndex its index in view (invalid for the invisible root), scopeNode its node.
    TreeFilterPass(NavigableTreeWidget *view, QTreeWidgetItem *scope, const QModelIndex &scopeIndex,
        const DictNode &scopeNode, const QString &text, RowMaker makeRows);

    // Takes at most maxSteps steps (one step handles one node or one row); returns whether the
    // pass is complete.
    bool run(std::int64_t maxSteps);
    void runToEnd();
    bool isDone() const { return m_phase == Phase::Done; }
    // Still matching the nodes; run() returns when the matching is done, before it writes any
    // row.
    bool isMatching() const { return m_phase == Phase::Match; }
    const QString &text() const { return m_text; }
    // The steps taken so far.
    std::int64_t steps() const { return m_steps; }

private:
    enum class Phase { Match, Apply, Clear, Done };
    // Per node, in pre-order: whether its row shows, and whether a child's row shows.
    enum : std::uint8_t { Shown = 1, ChildShown = 2 };

    // A node whose children are being matched; whether one of them shows is noted in its
    // flags as they are done.
    struct MatchFrame
    {
        const DictNode *node;
        std::uint32_t nextChild;
        std::uint32_t position;
    };
    // A row whose child rows are written; visited when first on top of the stack, finished
    // when it is on top again.
    struct RowFrame
    {
        QTreeWidgetItem *item;
        QModelIndex index; // invalid when the row is out of the tree (or the invisible root)
        std::uint32_t position; // pre-order position of the row's node
        bool inTree;
        bool expand; // expanded once its children are done
        bool visited = false;
        // Its child rows change too much to be changed in place: the rows below those out of
        // the tree are done first, then its rows go out, the rows below those that stay are
        // done, and its rows go back in parts.
        bool batch = false;
        bool rowsOut = false;
        int rowsBack = -1; // how many are back, once they go back
        QList<QTreeWidgetItem *> shownRows = {}; // the rows that go back
        std::vector<RowFrame> belowKept = {}; // the frames below the rows in the tree
    };
    bool matches(const DictNode &node) const;
    void matchStep();
    void rowStep();
    void visitRow(RowFrame &frame);
    void pushFrames(std::vector<RowFrame> &frames);
    // Returns whether the row is done; rows that went out go back in parts.
    bool finishRow(RowFrame &frame);

    NavigableTreeWidget *m_view;
    QString m_text;
    QStringMatcher m_matcher;
    RowMaker m_makeRows;
    Phase m_phase;
    std::int64_t m_steps = 0;
    std::vector<std::uint8_t> m_flags;
    std::vector<std::uint32_t> m_subtreeEnd; // pre-order position just past the node's subtree
    std::vector<MatchFrame> m_matchStack;
    std::vector<RowFrame> m_rowStack;
    int m_rowsOut = 0; // frames on the stack whose child rows are out of the tree
};

#endif // TREEFILTERPASS_H
