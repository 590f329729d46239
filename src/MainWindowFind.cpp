#include "MainWindow.h"

#include "HalconAdapterClient.h"
#include "NavigableTreeWidget.h"
#include "mainwindow/NodeTreeItem.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kKeyColumn = 0;
constexpr int kValueColumn = 2;

const QBrush &highlightBrush()
{
    static const QBrush kHighlightBrush(QColor(255, 244, 140), Qt::SolidPattern);
    return kHighlightBrush;
}

// An ASCII text looked for in other texts, with case ignored as the find pattern ignores it:
// besides the other ASCII case, only the Kelvin sign matches k and only the long s matches s.
// It allocates nothing, unlike a call of the pattern, and on short texts beats a general
// case-insensitive search, which folds every character through the Unicode tables.
class AsciiLiteral
{
public:
    AsciiLiteral(const QString &text, Qt::CaseSensitivity caseSensitivity)
        : caseInsensitive(caseSensitivity == Qt::CaseInsensitive)
    {
        needle.reserve(std::size_t(text.size()));
        for (const QChar ch : text)
            needle.push_back(fold(ch.unicode()));
    }

    bool foundIn(QStringView text) const
    {
        const std::size_t length = needle.size();
        if (std::size_t(text.size()) < length)
            return false;
        const std::size_t last = std::size_t(text.size()) - length;
        for (std::size_t start = 0; start <= last; ++start) {
            std::size_t i = 0;
            while (i < length && fold(text[qsizetype(start + i)].unicode()) == needle[i])
                ++i;
            if (i == length)
                return true;
        }
        return false;
    }

    // A real reads as digits, a point, an exponent with its sign, inf or nan; a text with any
    // other character cannot be found in one.
    bool mayBeInReal() const
    {
        const QLatin1String kRealCharacters("0123456789.e+-infa");
        return std::all_of(needle.cbegin(), needle.cend(),
            [&](char16_t ch) { return kRealCharacters.contains(QChar(ch)); });
    }

private:
    char16_t fold(char16_t ch) const
    {
        if (!caseInsensitive)
            return ch;
        if (ch >= u'A' && ch <= u'Z')
            return char16_t(ch + (u'a' - u'A'));
        if (ch == 0x212A)
            return u'k';
        return ch == 0x17F ? u's' : ch;
    }

    std::u16string needle;
    bool caseInsensitive;
};

// What one rebuild searches for, shared by the whole walk.
struct FindQuery
{
    const QRegularExpression &pattern;
    // The pattern's literal text, when a text without it cannot match (see literalPrefilter).
    const AsciiLiteral *literal;
    // False when the literal text holds a character that no real's text holds.
    bool realsMayMatch;
    bool keys;
    bool values;
    bool uncapped;
    const HalconAdapterClient &client;
};

// A call of the pattern allocates several times, which on a million rows is most of a
// keystroke's time. A text that does not contain the literal text cannot match the pattern made
// from it, so the literal search sorts most texts out first. Only ASCII texts take this way,
// since only their case-insensitive partners are few and known.
std::optional<AsciiLiteral> literalPrefilter(
    const QString &text, bool regularExpression, Qt::CaseSensitivity caseSensitivity)
{
    const bool ascii
        = std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.unicode() < 0x80; });
    if (regularExpression || !ascii)
        return std::nullopt;
    return AsciiLiteral(text, caseSensitivity);
}

bool matches(const FindQuery &query, QStringView text)
{
    if (query.literal && !query.literal->foundIn(text))
        return false;
    return query.pattern.match(text).hasMatch();
}

// A real's text as the variant's own conversion writes it: the fewest digits that read back to
// the same double (which std::to_chars finds as well), in decimal form unless the exponent form
// is shorter, and zero without a sign. Written into a local buffer, it spares the allocation
// of a string per real.
class RealText
{
public:
    explicit RealText(double value)
    {
        if (std::isnan(value)) {
            append("nan");
            return;
        }
        if (value < 0)
            append("-");
        if (std::isinf(value)) {
            append("inf");
            return;
        }
        char scientific[32];
        const char *end = std::to_chars(std::begin(scientific), std::end(scientific),
            std::fabs(value), std::chars_format::scientific)
                              .ptr;
        // "d.ddde-xx": the digits without the point, then the exponent.
        char digits[24];
        int count = 0;
        const char *at = scientific;
        for (; *at != 'e'; ++at) {
            if (*at != '.')
                digits[count++] = *at;
        }
        int exponent = 0;
        std::from_chars(at + (at[1] == '+' ? 2 : 1), end, exponent);
        if (usesDecimalForm(count, exponent + 1))
            appendDecimal(digits, count, exponent + 1);
        else
            appendExponent(digits, count, exponent);
    }

    QStringView view() const { return QStringView(text, length); }

private:
    // Qt's choice between the forms: the exponent form costs "e", a sign and two digits, the
    // decimal form its padding zeros, and either may do without the point.
    static bool usesDecimalForm(int count, int pointPosition)
    {
        int bias = 4;
        if (count <= pointPosition && count > 1)
            ++bias;
        else if (count == 1 && pointPosition <= 0)
            --bias;
        return pointPosition <= 0 ? 1 - pointPosition <= bias : pointPosition <= count + bias;
    }

    void appendDecimal(const char *digits, int count, int pointPosition)
    {
        if (pointPosition <= 0) {
            append("0.");
            for (int i = pointPosition; i < 0; ++i)
                append("0");
            append(digits, count);
            return;
        }
        for (int i = 0; i < pointPosition; ++i)
            append(i < count ? digits + i : "0", 1);
        if (count > pointPosition) {
            append(".");
            append(digits + pointPosition, count - pointPosition);
        }
    }

    void appendExponent(const char *digits, int count, int exponent)
    {
        append(digits, 1);
        if (count > 1) {
            append(".");
            append(digits + 1, count - 1);
        }
        append(exponent < 0 ? "e-" : "e+");
        if (std::abs(exponent) < 10)
            append("0");
        char magnitude[8];
        const char *end
            = std::to_chars(std::begin(magnitude), std::end(magnitude), std::abs(exponent)).ptr;
        append(magnitude, int(end - magnitude));
    }

    void append(const char *characters) { append(characters, int(std::strlen(characters))); }
    void append(const char *characters, int count)
    {
        std::copy(characters, characters + count, text + length);
        length += count;
    }

    char16_t text[48];
    qsizetype length = 0;
};

// The same text as the variant's own conversion. Strings are read in place, and integers and
// reals are written into local buffers, which spares an allocation per value on large
// documents.
bool valueMatches(const FindQuery &query, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return matches(query, *static_cast<const QString *>(value.constData()));
    case QMetaType::LongLong: {
        char digits[24];
        const char *end = std::to_chars(std::begin(digits), std::end(digits),
            *static_cast<const qlonglong *>(value.constData()))
                              .ptr;
        char16_t text[24];
        std::copy(static_cast<const char *>(digits), end, text);
        return matches(query, QStringView(text, end - digits));
    }
    case QMetaType::Double:
        return query.realsMayMatch
            && matches(query, RealText(*static_cast<const double *>(value.constData())).view());
    default:
        return matches(query, value.toString());
    }
}

bool nodeValuesMatch(const DictNode &node, const FindQuery &query)
{
    for (const QVariant &value : node.values) {
        if (valueMatches(query, value))
            return true;
    }
    // The adapter is asked last: its complete text can be millions of entries long.
    return query.uncapped && node.kind == DictNodeKind::Control && node.truncated
        && matches(query, query.client.fullValueText(node.handle));
}

// Walks the nodes in pre-order rather than the rows: the rows below a row may not exist yet,
// and a hit gets its row only when it is shown. Kept to a stack of its own, so that a document
// some thousand levels deep fits the call stack.
void collectFindMatches(const DictNode &top, const FindQuery &query, QList<FindMatch> &found)
{
    std::vector<const DictNode *> pending{&top};
    while (!pending.empty()) {
        const DictNode *node = pending.back();
        pending.pop_back();
        const bool keyHit = query.keys && matches(query, node->label);
        const bool valueHit = query.values && nodeValuesMatch(*node, query);
        if (keyHit || valueHit)
            found.append({node, keyHit, valueHit});
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            pending.push_back(child->get());
    }
}

// Only cells that carry a background are written: every write costs the row an allocation.
void clearCellBackground(QTreeWidgetItem *row, int column)
{
    if (row->data(column, Qt::BackgroundRole).isValid())
        row->setData(column, Qt::BackgroundRole, QVariant());
}

void clearFindHighlightRecursive(QTreeWidgetItem *row)
{
    clearCellBackground(row, kKeyColumn);
    clearCellBackground(row, kValueColumn);
    const int childCount = row->childCount();
    for (int i = 0; i < childCount; ++i)
        clearFindHighlightRecursive(row->child(i));
}

QString findPatternText(const QString &text, bool regularExpression, bool wholeWords)
{
    if (regularExpression)
        return text;
    const QString escaped = QRegularExpression::escape(text);
    return wholeWords ? QStringLiteral("\\b") + escaped + QStringLiteral("\\b") : escaped;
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
void clearFindHighlight(QTreeWidget *tree, bool &painted)
{
    if (!painted)
        return;
    changeCellsQuietly(tree, [tree] {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            clearFindHighlightRecursive(tree->topLevelItem(i));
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
    // The rows a batch opens are laid out once, not at every expansion.
    treeWidget->scheduleRelayout();
    // Hits come in tree order, so most share their parent with the hit before, whose way up
    // is already shown and expanded; only the row itself may still be hidden then.
    const QTreeWidgetItem *shownParent = nullptr;
    for (QTreeWidgetItem *row : rows) {
        if (!row)
            continue;
        const QTreeWidgetItem *parent = row->parent();
        if (parent != shownParent || NodeTreeItem::of(row)->isRowHidden())
            revealRow(row);
        shownParent = parent;
    }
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
