#include "CompleteLines.h"

#include "AdapterText.h"
#include "RowBlocks.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr qsizetype kLinesBeforeGrouping = 2000;
constexpr qsizetype kLinesPerBlock = 100;
constexpr qsizetype kIndent = 2;

qsizetype outputLength(char16_t)
{
    return 1;
}

qsizetype outputLength(char32_t unit)
{
    return adaptertext::utf16Length(unit);
}

char16_t *put(char16_t unit, char16_t *out)
{
    *out = unit;
    return out + 1;
}

char16_t *put(char32_t unit, char16_t *out)
{
    return out + adaptertext::appendUtf16(unit, out);
}

// What the first pass finds in one piece of the adapter's text: the ", " that start in it, the
// length its other units take in UTF-16, and the lengths of its lines (the first and the last
// may go on in the pieces around it).
struct PieceCount
{
    qsizetype start = 0; // past the blank of a ", " begun in the piece before
    qsizetype separators = 0;
    qsizetype length = 0;
    qsizetype firstLine = 0;
    qsizetype longestInner = 0;
    qsizetype lastLine = 0;
};

// Each ", " becomes a line end and an indent, one character more, and the first line has an
// indent of its own. A ", " cannot overlap another, since a blank never starts one, so a piece
// of the text can be worked on without the pieces before it: a ", " across the border between
// two pieces belongs to the first.
template <typename Unit> class LineWriter
{
public:
    LineWriter(const Unit *in, qsizetype size) : in(in), size(size) { }

    bool separatorAt(qsizetype i) const
    {
        return in[i] == Unit(',') && i + 1 < size && in[i + 1] == Unit(' ');
    }

    PieceCount count(qsizetype begin, qsizetype end) const
    {
        PieceCount piece;
        piece.start = begin > 0 && begin < end && separatorAt(begin - 1) ? begin + 1 : begin;
        qsizetype line = 0;
        for (qsizetype i = piece.start; i < end; ++i) {
            if (separatorAt(i)) {
                if (piece.separators++ == 0)
                    piece.firstLine = line;
                else
                    piece.longestInner = qMax(piece.longestInner, line);
                line = 0;
                ++i;
            } else {
                const qsizetype units = outputLength(in[i]);
                piece.length += units;
                line += units;
            }
        }
        if (piece.separators == 0)
            piece.firstLine = line;
        else
            piece.lastLine = line;
        return piece;
    }

    // Writes the piece from out on; line is the number of the line it starts in.
    void write(qsizetype start, qsizetype end, char16_t *out, qsizetype line, bool grouped) const
    {
        for (qsizetype i = start; i < end; ++i) {
            if (!separatorAt(i)) {
                out = put(in[i], out);
                continue;
            }
            ++line;
            *out++
                = !grouped || line % kLinesPerBlock == 0 ? u'\n' : char16_t(QChar::LineSeparator);
            *out++ = u' ';
            *out++ = u' ';
            ++i;
        }
    }

private:
    const Unit *in;
    qsizetype size;
};

// Two passes over the text in pieces of kPieceLength units, the pieces shared out to as many
// threads as RowBlocks gives a text this long: the first counts, the second writes every
// piece where the counts put it.
template <typename Unit> CompleteLines indentedLines(const Unit *in, qsizetype size)
{
    constexpr qsizetype kPieceLength = CompleteLines::kPieceLength;
    const LineWriter<Unit> writer(in, size);
    const int pieceCount = int((size + kPieceLength - 1) / kPieceLength);
    const RowBlocks blocks(pieceCount, kPieceLength);
    const auto begin = [](int piece) {
        return piece * kPieceLength;
    };
    const auto end = [size](int piece) {
        return qMin((piece + 1) * kPieceLength, size);
    };
    std::vector<PieceCount> pieces(static_cast<size_t>(pieceCount));
    blocks.run([&](int, int first, int last) {
        for (int piece = first; piece < last; ++piece)
            pieces[size_t(piece)] = writer.count(begin(piece), end(piece));
    });

    CompleteLines lines;
    // Where each piece goes: its offset in the text and the number of the line it starts in.
    std::vector<std::pair<qsizetype, qsizetype>> starts;
    starts.reserve(pieces.size());
    qsizetype length = kIndent;
    qsizetype line = 0;
    qsizetype openLine = 0;
    for (const PieceCount &piece : pieces) {
        starts.emplace_back(length, line);
        length += piece.length + piece.separators * (1 + kIndent);
        line += piece.separators;
        if (piece.separators == 0) {
            openLine += piece.firstLine;
            continue;
        }
        lines.longest = std::max({lines.longest, openLine + piece.firstLine, piece.longestInner});
        openLine = piece.lastLine;
    }
    lines.longest = qMax(lines.longest, openLine) + kIndent;

    const bool grouped = line + 1 > kLinesBeforeGrouping;
    lines.text = QString(length, Qt::Uninitialized);
    auto *text = reinterpret_cast<char16_t *>(lines.text.data());
    text[0] = u' ';
    text[1] = u' ';
    blocks.run([&](int, int first, int last) {
        for (int piece = first; piece < last; ++piece) {
            const auto [offset, startLine] = starts[size_t(piece)];
            writer.write(
                pieces[size_t(piece)].start, end(piece), text + offset, startLine, grouped);
        }
    });
    return lines;
}

template <typename Unit> bool bracketed(const Unit *in, qsizetype size)
{
    return size >= 2 && in[0] == Unit('[') && in[size - 1] == Unit(']');
}

} // namespace

CompleteLines CompleteLines::fromAdapterText(std::u32string_view adapterText)
{
    const char32_t *in = adapterText.data();
    const auto size = qsizetype(adapterText.size());
    return bracketed(in, size) ? indentedLines(in + 1, size - 2) : indentedLines(in, size);
}

CompleteLines CompleteLines::fromEntries(QStringView entries)
{
    return indentedLines(entries.utf16(), entries.size());
}
