#include "MainWindow.h"

#include "AsciiLiteral.h"
#include "FindQuery.h"
#include "HalconAdapterClient.h"
#include "NavigableTreeWidget.h"
#include "NodeTreeItem.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int kKeyColumn = 0;
constexpr int kValueColumn = 2;

const QBrush &highlightBrush()
{
    static const QBrush kHighlightBrush(QColor(255, 244, 140), Qt::SolidPattern);
    return kHighlightBrush;
}

// Only cells that carry a background are written: every write costs the row an allocation.
void clearCellBackground(QTreeWidgetItem *row, int column)
{
    if (row->data(column, Qt::BackgroundRole).isValid())
        row->setData(column, Qt::BackgroundRole, QVariant());
}

// Rows the filter took out of the tree are cleared too: they show again later.
void clearFindHighlightRecursive(const NavigableTreeWidget *tree, QTreeWidgetItem *row)
{
    clearCellBackground(row, kKeyColumn);
    clearCellBackground(row, kValueColumn);
    const int childCount = tree->childRowCount(row);
    for (int i = 0; i < childCount; ++i)
        clearFindHighlightRecursive(tree, tree->childRow(row, i));
}

// Each cell change would reach the view on its own, which looks the row up among all shown
// rows; the model stays quiet during a batch and the viewport is repainted once afterwards.
template <typename Change> void changeCellsQuietly(QTreeWidget *tree, Change change)
{
    {
        const QSignalBlocker blocker(tree->model());
        change();
    }
    tree->viewport()->update();
}

// Walks the rows only when some may carry a highlight: a million rows take a noticeable part of
// a keystroke even when there is nothing to clear.
void clearFindHighlight(NavigableTreeWidget *tree, bool &painted)
{
    if (!painted)
        return;
    changeCellsQuietly(tree, [tree] {
        QTreeWidgetItem *root = tree->invisibleRootItem();
        for (int i = 0; i < tree->childRowCount(root); ++i)
            clearFindHighlightRecursive(tree, tree->childRow(root, i));
    });
    painted = false;
}

} // namespace

void MainWindow::onFindBarShow()
{
    findBar->show();
    findEdit->setFocus(Qt::OtherFocusReason);
    findEdit->selectAll();
    if (!findEdit->text().isEmpty())
        rebuildFindMatches();
}

void MainWindow::onFindNextRequested()
{
    const int count = int(findMatches.size());
    if (count == 0)
        return;
    jumpToFindMatch(currentMatchIndex < 0 ? 0 : (currentMatchIndex + 1) % count);
}

void MainWindow::onFindPreviousRequested()
{
    const int count = int(findMatches.size());
    if (count == 0)
        return;
    jumpToFindMatch(currentMatchIndex <= 0 ? count - 1 : currentMatchIndex - 1);
}

void MainWindow::onFindBarClosed()
{
    findBar->hide();
    clearFindHighlight(treeWidget, findHighlightPainted);
    detailPanel->setExtraSelections({});
    findMatches.clear();
    currentMatchIndex = -1;
    findPatternValid = false;
}

void MainWindow::rebuildFindMatches()
{
    findMatches.clear();
    currentMatchIndex = -1;
    const QString text = findEdit->text();
    const bool regularExpression = findRegexCheckBox->isChecked();
    const Qt::CaseSensitivity caseSensitivity
        = findMatchCaseCheckBox->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    findPatternValid = !text.isEmpty();
    if (findPatternValid) {
        findRegex = QRegularExpression(
            findPatternText(text, regularExpression, findWholeWordsCheckBox->isChecked()),
            caseSensitivity == Qt::CaseSensitive ? QRegularExpression::NoPatternOption
                                                 : QRegularExpression::CaseInsensitiveOption);
        findPatternValid = findRegex.isValid();
    }
    const QString styleSheet = !text.isEmpty() && !findPatternValid
        ? QStringLiteral("QLineEdit { background: #ffd6d6; }")
        : QString();
    // Setting a style sheet polishes the field again, so only a change is written.
    if (findEdit->styleSheet() != styleSheet)
        findEdit->setStyleSheet(styleSheet);

    if (findPatternValid) {
        const std::optional<AsciiLiteral> literal
            = literalPrefilter(text, regularExpression, caseSensitivity);
        const bool values = findInValuesCheckBox->isChecked();
        const FindQuery query{findRegex, literal ? &*literal : nullptr,
            !literal || literal->mayBeInReal(), findInKeysCheckBox->isChecked(), values,
            values && findInValuesUncappedCheckBox->isChecked(), *client};
        if (documentRoot) {
            for (const std::shared_ptr<DictNode> &top : documentRoot->children)
                collectFindMatches(*top, query, findMatches);
        }
    }
    applyFindHighlighting();
    if (!findMatches.isEmpty()) {
        jumpToFindMatch(0);
        return;
    }
    updateDetailPanel(nodeFromItem(treeWidget->currentItem()), false);
    updateFindStatusLabel();
}

void MainWindow::applyFindHighlighting()
{
    clearFindHighlight(treeWidget, findHighlightPainted);
    if (!findHighlightAllCheckBox->isChecked() || findMatches.isEmpty())
        return;
    // Hits in branches never opened get their rows here, with the way to them.
    std::vector<QTreeWidgetItem *> rows;
    rows.reserve(std::size_t(findMatches.size()));
    for (const FindMatch &match : std::as_const(findMatches))
        rows.push_back(itemForNode(match.node));
    changeCellsQuietly(treeWidget, [&] {
        for (qsizetype i = 0; i < findMatches.size(); ++i) {
            const FindMatch &match = findMatches.at(i);
            if (!rows[std::size_t(i)])
                continue;
            if (match.keyMatched)
                rows[std::size_t(i)]->setBackground(kKeyColumn, highlightBrush());
            if (match.valueMatched)
                rows[std::size_t(i)]->setBackground(kValueColumn, highlightBrush());
        }
    });
    findHighlightPainted = true;
    revealRows(rows);
}

void MainWindow::jumpToFindMatch(int index)
{
    if (index < 0 || index >= findMatches.size())
        return;
    currentMatchIndex = index;
    QTreeWidgetItem *row = itemForNode(findMatches.at(index).node);
    if (!row)
        return;
    revealRow(row);
    // A row that becomes current fills the panel itself; filling it twice can take seconds
    // when the hit lies far down a tuple of millions of values.
    const bool wasCurrent = treeWidget->currentItem() == row;
    treeWidget->setCurrentItem(row);
    treeWidget->scrollToItem(row, QAbstractItemView::EnsureVisible);
    if (wasCurrent)
        updateDetailPanel(nodeFromItem(row), false);
    updateFindStatusLabel();
}

void MainWindow::updateFindStatusLabel()
{
    const bool hasMatches = !findMatches.isEmpty();
    if (findEdit->text().isEmpty())
        findStatusLabel->clear();
    else if (!findPatternValid)
        findStatusLabel->setText(tr("Invalid pattern"));
    else if (hasMatches)
        findStatusLabel->setText(tr("%1/%2").arg(
            QString::number(currentMatchIndex + 1), QString::number(findMatches.size())));
    else
        findStatusLabel->setText(tr("Phrase not found"));
    findPreviousButton->setEnabled(hasMatches);
    findNextButton->setEnabled(hasMatches);
}

void MainWindow::applyRegexOptionRule(bool checked)
{
    // A pattern of its own has no place for the word boundaries.
    findWholeWordsCheckBox->setEnabled(!checked);
    rebuildFindMatches();
}

void MainWindow::applyKeysOptionRule(bool checked)
{
    // A find must look somewhere: the last place searched stays chosen.
    if (!checked && !findInValuesCheckBox->isChecked()) {
        const QSignalBlocker blocker(findInKeysCheckBox);
        findInKeysCheckBox->setChecked(true);
        return;
    }
    rebuildFindMatches();
}

void MainWindow::applyValuesOptionRule(bool checked)
{
    if (!checked && !findInKeysCheckBox->isChecked()) {
        const QSignalBlocker blocker(findInValuesCheckBox);
        findInValuesCheckBox->setChecked(true);
        return;
    }
    findInValuesUncappedCheckBox->setEnabled(checked);
    rebuildFindMatches();
}
