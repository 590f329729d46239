#include "FindQuery.h"

#include "AsciiLiteral.h"
#include "DictNode.h"
#include "HalconAdapterClient.h"
#include "RealText.h"

#include <QTreeWidgetItem>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

void collectBelow(
    QTreeWidgetItem *row, const DictNode *node, const FindQuery &query, QList<FindMatch> &found)
{
    if (node) {
        const bool keyHit = query.keys && matches(query, node->label);
        const bool valueHit = query.values && nodeValuesMatch(*node, query);
        if (keyHit || valueHit)
            found.append({row, keyHit, valueHit});
    }
    // The rows below a row are built from its node's children in order; reading the nodes
    // off the node spares a variant and a virtual call per row.
    const int childCount = row->childCount();
    const bool rowsFollowNodes = node && node->children.size() == std::size_t(childCount);
    for (int i = 0; i < childCount; ++i) {
        QTreeWidgetItem *child = row->child(i);
        collectBelow(child,
            rowsFollowNodes ? node->children[std::size_t(i)].get() : query.nodeOf(child), query,
            found);
    }
}

} // namespace

QString findPatternText(const QString &text, bool regularExpression, bool wholeWords)
{
    if (regularExpression)
        return text;
    const QString escaped = QRegularExpression::escape(text);
    return wholeWords ? QStringLiteral("\\b") + escaped + QStringLiteral("\\b") : escaped;
}

bool matches(const FindQuery &query, QStringView text)
{
    if (query.literal && !query.literal->foundIn(text))
        return false;
    return query.pattern.match(text).hasMatch();
}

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

void collectFindMatches(QTreeWidgetItem *row, const FindQuery &query, QList<FindMatch> &found)
{
    collectBelow(row, query.nodeOf(row), query, found);
}
