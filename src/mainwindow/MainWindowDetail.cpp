#include "MainWindow.h"

#include "CompleteEntries.h"
#include "DetailFill.h"
#include "DetailText.h"
#include "HalconAdapterClient.h"
#include "NavigableTreeWidget.h"
#include "WaitCursor.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <utility>

namespace {

void markHit(QPlainTextEdit *panel, int start, int length)
{
    const QColor kHitColor(255, 202, 58);
    QTextCursor cursor(panel->document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    QTextEdit::ExtraSelection selection;
    selection.cursor = cursor;
    selection.format.setBackground(QBrush(kHitColor, Qt::SolidPattern));
    panel->setExtraSelections({selection});
    // Scrolled into view by the caret, which selects nothing: a selection would hide the mark
    // under its own colour and outlive the find bar. The end first, so that the whole hit shows.
    QTextCursor caret(panel->document());
    caret.setPosition(start + length);
    panel->setTextCursor(caret);
    panel->ensureCursorVisible();
    caret.setPosition(start);
    panel->setTextCursor(caret);
    panel->ensureCursorVisible();
}

} // namespace

void MainWindow::updateDetailPanel(const DictNode *node, bool showAllValues)
{
    detailPanel->setExtraSelections({});
    if (!node) {
        detailFill->show(QString(), QString());
        showAllBar->hide();
        return;
    }
    CompleteEntries complete(*client, *node);
    DetailHit hit;
    if (findPatternValid && findInValuesCheckBox->isChecked()) {
        hit = locateHit(
            *node, findRegex, showAllValues, findInValuesUncappedCheckBox->isChecked(), complete);
    }
    DetailText text = buildDetailText(*node, showAllValues || hit.needsCompleteList, complete);
    const int start = hit.isValid() ? hitPosition(text, hit, complete) : -1;
    detailPanel->setWordWrapMode(wrapModeFor(text));
    // A complete list of millions of entries shows its first screen at once and fills in the
    // rest from the event loop.
    const QString head = text.headText();
    detailFill->show(head, std::move(text.entryText));
    showAllBar->setVisible(text.offersAllValues);
    if (start >= 0) {
        detailFill->fillTo(start + hit.length);
        markHit(detailPanel, start, hit.length);
    }
}

void MainWindow::onTreeCurrentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    const DictNode *node = nodeFromItem(current);
    if (node)
        pendingSelectionPath = node->path();
    updateDetailPanel(node, false);
}

void MainWindow::onShowAllValuesClicked()
{
    const DictNode *node = nodeFromItem(treeWidget->currentItem());
    if (!node)
        return;
    const WaitCursor wait;
    updateDetailPanel(node, true);
}

QString MainWindow::currentRowPathText() const
{
    const DictNode *node = nodeFromItem(treeWidget->currentItem());
    if (!node)
        return QString();
    return node->depth == 0 ? tr("(root)") : pathText(node->path());
}
