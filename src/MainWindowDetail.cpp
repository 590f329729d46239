/*
 * Renders one tree node as plain text in the detail panel and marks the first find hit in it.
 * Selecting a row or asking for all values ends in updateDetailPanel. That method searches the
 * node's data first, because a hit may decide that the whole tuple is shown, then builds the lines
 * and finally turns the hit into a document offset. It reads the find state left by the find bar,
 * so findRegex must be current whenever findPatternValid is true.
 */
#include "MainWindow.h"

#include "HalconAdapterClient.h"
#include "NavigableTreeWidget.h"
#include "WaitCursor.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

const QString kIndent = QStringLiteral("  ");

// Where the find pattern matched: on the "Value:" line (valueLine), or in the k-th indented
// line of the value list (entryNumber, counting from 1).
struct DetailHit
{
    bool valueLine = false;
    int entryNumber = 0;
    // Relative to the matched text itself, without the label or indent in front of it; hitOffset
    // adds those.
    int start = 0;
    int length = 0;

    bool isValid() const { return valueLine || entryNumber > 0; }
};

// Key a, index 3 and key b read "a / [3] / b".
QString pathText(const QList<DictPathSegment> &path)
{
    QStringList segments;
    segments.reserve(path.size());
    for (const DictPathSegment &segment : path) {
        segments << (segment.kind == DictPathSegmentKind::Index
                ? QStringLiteral("[%1]").arg(segment.index)
                : segment.key);
    }
    return segments.join(QStringLiteral(" / "));
}

// The adapter's complete text is "[a, b, c]" (brackets optional); one piece per entry.
QStringList splitFullValueText(QString text)
{
    // Brackets are dropped only as a pair. "[1, 2]" gives "1" and "2", while "[]" gives one empty
    // entry, since empty parts are kept.
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
        text.chop(1);
        text.remove(0, 1);
    }
    return text.split(QStringLiteral(", "), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QStringList entryTexts(const QVariantList &values)
{
    QStringList texts;
    texts.reserve(values.size());
    for (const QVariant &value : values)
        texts << value.toString();
    return texts;
}

// Stops at the first matching text and leaves hit untouched when there is none, so the caller can
// try a second list with the same hit.
bool matchIn(const QRegularExpression &pattern, const QStringList &texts, DetailHit &hit)
{
    for (int i = 0; i < texts.size(); ++i) {
        const QRegularExpressionMatch match = pattern.match(texts.at(i));
        if (match.hasMatch()) {
            hit.entryNumber = i + 1;
            hit.start = int(match.capturedStart());
            hit.length = int(match.capturedLength());
            return true;
        }
    }
    return false;
}

// Document offset of the hit in the lines as they are shown.
int hitOffset(const QStringList &lines, int valueLineIndex, int valueStart, const DetailHit &hit)
{
    int offset = 0;
    int indented = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (hit.valueLine && i == valueLineIndex)
            return offset + valueStart + hit.start;
        // The counter rises only on indented lines, because the test before it fails on the
        // others; headings and the blank line therefore do not count as entries.
        if (!hit.valueLine && lines.at(i).startsWith(kIndent) && ++indented == hit.entryNumber)
            return offset + kIndent.size() + hit.start;
        // The extra 1 is the newline that joins this line to the next.
        offset += int(lines.at(i).size()) + 1;
    }
    return -1;
}

} // namespace

void MainWindow::updateDetailPanel(const DictNode *node, bool showAllValues)
{
    // Cleared before any return, so a node without a hit shows no mark from the one before.
    detailPanel->setExtraSelections({});
    if (!node) {
        detailPanel->clear();
        showAllBar->hide();
        return;
    }

    const bool isControl = node->kind == DictNodeKind::Control;
    const bool hasValueList = isControl && !node->values.isEmpty();
    // Fetched at most once per update, and only for a truncated tuple that needs it.
    QStringList fullEntries;
    bool haveFullEntries = false;
    // The search and the rendering read this same list, so an entry number found in one holds in
    // the other.
    const auto completeEntries = [&]() -> const QStringList & {
        if (!haveFullEntries) {
            fullEntries = splitFullValueText(client->fullValueText(node->handle));
            haveFullEntries = true;
        }
        return fullEntries;
    };

    DetailHit hit;
    if (findPatternValid && findInValuesCheckBox->isChecked()) {
        // An empty summary has no "Value:" line to carry a mark.
        const QRegularExpressionMatch match = findRegex.match(node->valueSummary);
        if (!node->valueSummary.isEmpty() && match.hasMatch()) {
            hit.valueLine = true;
            hit.start = int(match.capturedStart());
            hit.length = int(match.capturedLength());
        } else if (hasValueList) {
            // The entries are matched as they will be shown, so the mark lands on its text.
            const bool showingAll = showAllValues && node->truncated;
            // The shown values are tried first, and the complete text only if they fail, the tuple
            // is truncated and the uncapped box is checked. With 100 values shown and the hit in
            // entry 250, the full list has to be shown, or the hit would have no line to mark.
            if (!matchIn(findRegex, showingAll ? completeEntries() : entryTexts(node->values), hit)
                && !showingAll && node->truncated && findInValuesUncappedCheckBox->isChecked()
                && matchIn(findRegex, completeEntries(), hit)) {
                showAllValues = true;
            }
        }
    }

    QStringList lines;
    lines << tr("Path: %1").arg(node->path.isEmpty() ? tr("(root)") : pathText(node->path));
    lines << tr("Type: %1").arg(node->typeLabel);
    int valueLineIndex = -1;
    int valueStart = 0;
    if (!node->valueSummary.isEmpty()) {
        const QString valueLine = tr("Value: %1").arg(node->valueSummary);
        // Taken before the line is appended, so it is the index the line will get.
        valueLineIndex = int(lines.size());
        // Counted back from the end, so a translated label may have any length as long as the
        // summary comes last: "Value: 12" gives 9 - 2 = 7.
        valueStart = int(valueLine.size() - node->valueSummary.size());
        lines << valueLine;
    }

    bool showAllBarVisible = false;
    // The search above looks only at the summary of an iconic node, so its indented lines never
    // carry a mark.
    if (node->kind == DictNodeKind::Iconic) {
        if (!node->objectClass.isEmpty())
            lines << tr("Object class: %1").arg(node->objectClass);
        if (!node->detailLines.isEmpty()) {
            lines << QString();
            lines << tr("Values (showing %1 of %2):")
                         .arg(QString::number(node->detailEntryCount),
                             QString::number(node->detailEntryCount));
            for (const QString &line : node->detailLines)
                lines << kIndent + line;
        }
    } else if (hasValueList) {
        lines << QString();
        if (showAllValues && node->truncated) {
            lines << tr("Values (all %1):").arg(QString::number(node->totalCount));
            for (const QString &entry : completeEntries())
                lines << kIndent + entry;
        } else {
            lines << tr("Values (showing %1 of %2):")
                         .arg(QString::number(node->values.size()),
                             QString::number(node->totalCount));
            for (const QVariant &value : node->values)
                lines << kIndent + value.toString();
            // This note is indented like an entry but follows the last one, so it shifts no entry
            // number.
            if (node->truncated)
                lines << kIndent + tr("... truncated");
            showAllBarVisible = node->truncated;
        }
    }

    detailPanel->setPlainText(lines.join(QLatin1Char('\n')));
    showAllBar->setVisible(showAllBarVisible);

    if (!hit.isValid())
        return;
    const int start = hitOffset(lines, valueLineIndex, valueStart, hit);
    if (start < 0)
        return;
    // The offset counts in the new text, so the cursor is made only after setPlainText.
    QTextCursor cursor(detailPanel->document());
    cursor.setPosition(start);
    cursor.setPosition(start + hit.length, QTextCursor::KeepAnchor);
    QTextEdit::ExtraSelection selection;
    selection.cursor = cursor;
    selection.format.setBackground(QBrush(QColor(255, 202, 58), Qt::SolidPattern));
    detailPanel->setExtraSelections({selection});
    detailPanel->setTextCursor(cursor);
    detailPanel->ensureCursorVisible();
}

void MainWindow::onTreeCurrentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    const DictNode *node = nodeFromItem(current);
    // Without a node the last path is kept, although the panel is emptied.
    if (node)
        pendingSelectionPath = node->path;
    updateDetailPanel(node, false);
}

void MainWindow::onShowAllValuesClicked()
{
    const DictNode *node = nodeFromItem(treeWidget->currentItem());
    if (!node)
        return;
    // Declared before the update, so it lives until the complete text has been fetched and shown.
    const WaitCursor wait;
    updateDetailPanel(node, true);
}
