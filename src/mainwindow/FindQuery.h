#ifndef FINDQUERY_H
#define FINDQUERY_H

#include "FindMatch.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <QVariant>

class AsciiLiteral;
class HalconAdapterClient;
struct DictNode;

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

// The pattern text of a find: the text itself as a regular expression, else the text escaped,
// between word boundaries when whole words are wanted.
QString findPatternText(const QString &text, bool regularExpression, bool wholeWords);

bool matches(const FindQuery &query, QStringView text);

// The same text as the variant's own conversion.
bool valueMatches(const FindQuery &query, const QVariant &value);

// Whether any value of the node matches; with uncapped search a truncated control node's
// complete text is asked of the adapter last.
bool nodeValuesMatch(const DictNode &node, const FindQuery &query);

// Appends the hits of top and every node below it, in tree order.
void collectFindMatches(const DictNode &top, const FindQuery &query, QList<FindMatch> &found);

#endif // FINDQUERY_H
