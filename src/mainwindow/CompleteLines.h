#ifndef COMPLETELINES_H
#define COMPLETELINES_H

#include <QString>
#include <QStringView>

#include <string_view>

// The complete value list as the detail panel shows it: every entry of the adapter's text
// ("[a, b, c]", the brackets optional, the entries separated by ", ") on a line of its own,
// indented by two blanks, the lines joined without a line end after the last.
//
// A list of more than 2,000 lines goes in blocks of a hundred lines, joined inside a block by
// line separators: the panel lays out only the blocks in view, but keeps bookkeeping for every
// block, and with one block per line the first screen of three million entries would take
// twenty seconds. A line separator is one character like a block's end, and the plain text and
// copied text read it as a line feed, so positions, copies and the find mark stay as they are.
struct CompleteLines
{
    // The text is worked on in pieces of this many code units, on several threads when long.
    static constexpr qsizetype kPieceLength = qsizetype(1) << 16;

    QString text;
    // The length of the longest line, its indent included, for the wrap mode.
    qsizetype longest = 0;

    // Straight from the adapter's code units, without a converted copy of the whole text in
    // between and without a string per entry.
    static CompleteLines fromAdapterText(std::u32string_view adapterText);
    // From entries already converted and stripped of their brackets.
    static CompleteLines fromEntries(QStringView entries);
};

#endif // COMPLETELINES_H
