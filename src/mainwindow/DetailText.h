#ifndef DETAILTEXT_H
#define DETAILTEXT_H

#include "DictNode.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTextOption>

class CompleteEntries;

// A find hit: on the "Value:" line, or in entry number entry (from 1) of the value list.
struct DetailHit
{
    bool onValueLine = false;
    int entry = 0;
    int start = 0;
    int length = 0;
    bool needsCompleteList = false;

    bool isValid() const { return onValueLine || entry > 0; }
};

// The panel's lines and where a hit can land in them.
struct DetailText
{
    Q_DECLARE_TR_FUNCTIONS(DetailText)

public:
    QStringList lines;
    int valueLine = -1;
    int valuePrefixLength = 0;
    int firstEntryLine = -1;
    bool offersAllValues = false;
    // The complete list, when shown: its lines already joined, to follow the lines above after
    // a line feed, with the length of the longest, for the wrap mode. Null otherwise.
    QString entryText;
    qsizetype longestEntry = 0;

    // The lines above the complete list, with the line feed that leads to it when it is shown.
    QString headText() const;
    // The panel's whole text.
    QString plainText() const;
};

// A key path as the detail panel shows it: "defects / [1] / area".
QString pathText(const DictPath &path);

// Where a find hit lies in the node's detail text; entries are matched in the notation they are
// shown in, so that the mark covers its text.
DetailHit locateHit(const DictNode &node, const QRegularExpression &pattern, bool showAllValues,
    bool searchUncapped, CompleteEntries &complete);

// The detail panel's lines for a node: path, type, value and the value list (complete when
// showAllValues is set and the node is truncated). A complete list of more than 2,000 entries
// is written in blocks of a hundred lines joined by line separators, which the panel reads as
// line feeds but lays out a block at a time.
DetailText buildDetailText(const DictNode &node, bool showAllValues, CompleteEntries &complete);

// Document position where the hit starts, or -1 when the text has no such place.
int hitPosition(const DetailText &text, const DetailHit &hit, CompleteEntries &complete);

// Lines of more than 10,000 characters break anywhere, the others at word boundaries: breaking
// at word boundaries takes time that grows with the square of the length of a line with few
// boundaries, and lines that long are unreadable as words anyway.
QTextOption::WrapMode wrapModeFor(const DetailText &text);

#endif // DETAILTEXT_H
