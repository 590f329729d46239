/*
 * Turns the text of a point list into one part of an ObjectModel3d. Blank lines are skipped,
 * comments are collected, and the rest goes to a TextPointTable, whose first rejected line ends
 * the read. The model is changed only once at least one row was read, so a failed read leaves it
 * as it was.
 */
#include "XyzReader.h"

#include "BodyCursor.h"
#include "TextConversion.h"
#include "TextPointTable.h"

bool XyzReader::read(std::string_view file, ObjectModel3d &model, std::string &error)
{
    body::LineReader lines(file);
    std::string_view line;
    TextPointTable table;
    std::vector<std::wstring> comments;
    while (lines.next(line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            continue;
        line.remove_prefix(start);
        // Indentation is already cut off, so "  # a" and "// a" both yield the comment "a".
        if (line.front() == '#' || line.substr(0, 2) == "//") {
            comments.push_back(
                text::fromUtf8(body::trimmed(line.substr(line.front() == '#' ? 1 : 2))));
            continue;
        }
        if (!table.addLine(line, lines.lineNumber(), "XYZ", 3, error))
            return false;
    }
    if (table.rows() == 0) {
        error = "The XYZ file holds no points";
        return false;
    }
    model.facts.push_back(textFact("format", "XYZ"));
    model.facts.push_back(textFact("encoding", "ascii"));
    if (!comments.empty())
        model.facts.push_back({"comments", ValueColumn::texts(std::move(comments))});
    model.facts.push_back(intFact("columns", std::int64_t(table.columnCount())));
    ModelPart part;
    part.pointCount = table.rows();
    part.points = table.take({"x", "y", "z"});
    model.parts.push_back(std::move(part));
    return true;
}
