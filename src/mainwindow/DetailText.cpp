/*
 * Builds the detail panel's text for a node and maps find hits to positions in it.
 * buildDetailText() collects the lines and notes where the value line and the entries start;
 * locateHit() searches the node itself and gives an entry number with an offset inside that entry;
 * hitPosition() joins the two into a document position. A complete list is kept apart from the
 * lines, as one joined text in entryText, so its positions are worked out from the adapter's text.
 * For the two to agree, locateHit() and buildDetailText() need the same showAllValues.
 */
#include "DetailText.h"

#include "CompleteEntries.h"
#include "DictNode.h"

#include <algorithm>
#include <utility>

namespace {

const QString kIndent = QStringLiteral("  ");

QStringList heldEntryTexts(const DictNode &node)
{
    QStringList texts;
    texts.reserve(node.values.size());
    for (const QVariant &value : node.values)
        texts << value.toString();
    return texts;
}

bool matchEntry(const QRegularExpression &pattern, const QStringList &texts, DetailHit &hit)
{
    // Stops at the first entry that matches. Entry numbers start at 1, so a hit left untouched,
    // with entry 0, stays invalid.
    for (int i = 0; i < texts.size(); ++i) {
        const QRegularExpressionMatch match = pattern.match(texts.at(i));
        if (match.hasMatch()) {
            hit.entry = i + 1;
            hit.start = int(match.capturedStart());
            hit.length = int(match.capturedLength());
            return true;
        }
    }
    return false;
}

bool showsCompleteList(const DictNode &node, bool showAllValues)
{
    return showAllValues && node.truncated;
}

// Where line number entry (from 1) of the complete list starts in its text: each ", " of the
// adapter's text has become a line end and an indent, one character more.
qsizetype entryLineOffset(QStringView entries, int entry)
{
    // For entry 3 of "a, b, c", start moves from 0 to 3 to 6; the two separators before it each
    // add one character, which gives 8, where the third line of "  a\n  b\n  c" starts. The result
    // is the start of the line, before its indent. Returns -1 when there are fewer entries.
    qsizetype start = 0;
    for (int i = 1; i < entry; ++i) {
        const qsizetype next = entries.indexOf(u", ", start);
        if (next < 0)
            return -1;
        start = next + 2;
    }
    return start + entry - 1;
}

void appendIconicLines(const DictNode &node, DetailText &text)
{
    if (!node.objectClass().isEmpty())
        text.lines << DetailText::tr("Object class: %1").arg(node.objectClass());
    if (node.detailLines().isEmpty())
        return;
    // The node's detail lines count as the whole list, so both numbers are the same.
    // firstEntryLine stays -1 here, which leaves hitPosition() no entry line to find.
    const QString count = QString::number(node.detailEntryCount());
    text.lines << QString() << DetailText::tr("Values (showing %1 of %2):").arg(count, count);
    for (const QString &line : node.detailLines())
        text.lines << kIndent + line;
}

void appendValueList(
    const DictNode &node, bool showAllValues, CompleteEntries &complete, DetailText &text)
{
    text.lines << QString();
    if (showsCompleteList(node, showAllValues)) {
        text.lines << DetailText::tr("Values (all %1):").arg(QString::number(node.totalCount));
        // Recorded before the entries are added, so it is the index that the first entry's line
        // gets.
        text.firstEntryLine = int(text.lines.size());
        CompleteLines lines = complete.lines();
        text.entryText = std::move(lines.text);
        text.longestEntry = lines.longest;
        return;
    }
    text.lines << DetailText::tr("Values (showing %1 of %2):")
                      .arg(QString::number(node.values.size()), QString::number(node.totalCount));
    text.firstEntryLine = int(text.lines.size());
    for (const QVariant &value : node.values)
        text.lines << kIndent + value.toString();
    if (node.truncated)
        text.lines << kIndent + DetailText::tr("... truncated");
    text.offersAllValues = node.truncated;
}

} // namespace

QString pathText(const DictPath &path)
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

// Entries are matched in the notation they are shown in, so that the mark covers its text.
DetailHit locateHit(const DictNode &node, const QRegularExpression &pattern, bool showAllValues,
    bool searchUncapped, CompleteEntries &complete)
{
    // The summary is tried first, then the entries held in the node, and the adapter's complete
    // list last, because fetching and splitting it can be costly. When the panel already shows the
    // complete list, that one is searched instead of the held entries, so that the entry number
    // fits what is shown.
    DetailHit hit;
    const QRegularExpressionMatch match = pattern.match(node.valueSummary);
    // An empty summary has no "Value:" line to carry the mark.
    if (!node.valueSummary.isEmpty() && match.hasMatch()) {
        hit.onValueLine = true;
        hit.start = int(match.capturedStart());
        hit.length = int(match.capturedLength());
        return hit;
    }
    if (node.kind != DictNodeKind::Control || node.values.isEmpty())
        return hit;
    if (showsCompleteList(node, showAllValues)) {
        matchEntry(pattern, complete.get(), hit);
        return hit;
    }
    if (matchEntry(pattern, heldEntryTexts(node), hit))
        return hit;
    // Reached only when no held entry matched, so the hit lies in the adapter's list and the
    // caller has to show that list for the mark to have a place.
    if (searchUncapped && node.truncated && matchEntry(pattern, complete.get(), hit))
        hit.needsCompleteList = true;
    return hit;
}

DetailText buildDetailText(const DictNode &node, bool showAllValues, CompleteEntries &complete)
{
    DetailText text;
    text.lines << DetailText::tr("Path: %1")
                      .arg(node.depth == 0 ? DetailText::tr("(root)") : pathText(node.path()));
    text.lines << DetailText::tr("Type: %1").arg(node.typeLabel);
    if (!node.valueSummary.isEmpty()) {
        const QString valueLine = DetailText::tr("Value: %1").arg(node.valueSummary);
        text.valueLine = int(text.lines.size());
        // Measured on the translated line rather than assumed: "Value: 42" has 9 characters, less
        // 2 for the summary, which leaves a prefix of 7. This relies on translations keeping the
        // summary at the end of the line.
        text.valuePrefixLength = int(valueLine.size() - node.valueSummary.size());
        text.lines << valueLine;
    }
    if (node.kind == DictNodeKind::Iconic)
        appendIconicLines(node, text);
    else if (node.kind == DictNodeKind::Control && !node.values.isEmpty())
        appendValueList(node, showAllValues, complete, text);
    return text;
}

QString DetailText::headText() const
{
    const QString joined = lines.join(QLatin1Char('\n'));
    // A null entryText means that no complete list is shown; otherwise the extra line feed
    // separates the last line from the first entry.
    return entryText.isNull() ? joined : joined + QLatin1Char('\n');
}

QString DetailText::plainText() const
{
    return headText() + entryText;
}

// Document position where the hit starts, or -1 when the text has no such place.
int hitPosition(const DetailText &text, const DetailHit &hit, CompleteEntries &complete)
{
    if (!hit.onValueLine && !text.entryText.isNull()) {
        const qsizetype offset = entryLineOffset(complete.text(), hit.entry);
        if (offset < 0)
            return -1;
        qsizetype position = 0;
        // The 1 added for each line is its line feed, including the one headText() puts after the
        // last line. Line separators inside a grouped list take one character just as line feeds
        // do, so the offset holds for grouped lists too.
        for (const QString &line : text.lines)
            position += line.size() + 1;
        return int(position + offset + kIndent.size() + hit.start);
    }
    const int line = hit.onValueLine
        ? text.valueLine
        : (text.firstEntryLine < 0 ? -1 : text.firstEntryLine + hit.entry - 1);
    if (line < 0 || line >= text.lines.size())
        return -1;
    int position = 0;
    for (int i = 0; i < line; ++i)
        position += int(text.lines.at(i).size()) + 1;
    // hit.start counts from the start of the summary or entry, so the "Value:" prefix or the
    // indent before it is added.
    return position + (hit.onValueLine ? text.valuePrefixLength : int(kIndent.size())) + hit.start;
}

QTextOption::WrapMode wrapModeFor(const DetailText &text)
{
    constexpr qsizetype kLongestWordWrappedLine = 10000;
    const QStringList &lines = text.lines;
    // The lines of a complete list are not in lines, so longestEntry stands in for them; it is 0
    // when no such list is shown.
    const bool hasLongLine = text.longestEntry > kLongestWordWrappedLine
        || std::any_of(lines.cbegin(), lines.cend(),
            [](const QString &line) { return line.size() > kLongestWordWrappedLine; });
    return hasLongLine ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}
