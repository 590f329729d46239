#include "FindQuery.h"

#include "AsciiLiteral.h"
#include "DictNode.h"
#include "HalconAdapterClient.h"
#include "RealText.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <vector>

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
