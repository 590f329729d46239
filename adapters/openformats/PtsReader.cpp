/*
 * Reads the text line by line and uses the number of points still outstanding to tell count lines
 * from point lines. The rows of all blocks collect in one table and become a single model part;
 * only the number of blocks is kept as a fact. A file without any count line is read as one plain
 * list of points.
 */
#include "PtsReader.h"

#include "BodyCursor.h"
#include "TextPointTable.h"

namespace {

std::vector<std::string> columnNames(std::size_t columns)
{
    switch (columns) {
    case 4:
        return {"x", "y", "z", "intensity"};
    case 6:
        return {"x", "y", "z", "red", "green", "blue"};
    case 7:
        return {"x", "y", "z", "intensity", "red", "green", "blue"};
    default:
        return {"x", "y", "z"};
    }
}

// Asking for a second token keeps a line such as "12 5" from passing as a count.
bool isCountLine(std::string_view line, std::uint64_t &count)
{
    body::Tokens tokens(line);
    std::string_view first;
    std::string_view second;
    return tokens.next(first) && !tokens.next(second) && body::parseUnsigned(first, count);
}

std::string shortBlock(std::uint64_t declared, std::uint64_t held, std::size_t block)
{
    return "The PTS file declares " + std::to_string(declared) + " points in block "
        + std::to_string(block) + " but holds only " + std::to_string(held);
}

} // namespace

bool PtsReader::read(std::string_view file, ObjectModel3d &model, std::string &error)
{
    body::LineReader lines(file);
    std::string_view line;
    TextPointTable table;
    std::uint64_t expected = 0; // points still to come in the current block
    std::uint64_t declared = 0;
    std::size_t blocks = 0;
    bool counted = false;
    while (lines.next(line)) {
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        std::uint64_t count = 0;
        // Only between blocks can a lone number be a count; inside a block it goes to the table as
        // a point line. A block of 0 points leaves expected at 0, so another count line may follow
        // directly.
        if (expected == 0 && isCountLine(line, count)) {
            expected = count;
            declared = count;
            counted = true;
            ++blocks;
            continue;
        }
        // Without a count line so far there is no limit to exceed, hence the test of counted.
        if (counted && expected == 0) {
            error = "The PTS file has more points than its block " + std::to_string(blocks)
                + " declares (line " + std::to_string(lines.lineNumber()) + ")";
            return false;
        }
        if (!table.addLine(line, lines.lineNumber(), "PTS", 3, error))
            return false;
        if (expected > 0)
            --expected;
    }
    // With 100 declared and 40 still expected, the message reports 60 held.
    if (expected > 0) {
        error = shortBlock(declared, declared - expected, blocks);
        return false;
    }
    model.facts.push_back(textFact("format", "PTS"));
    model.facts.push_back(textFact("encoding", "ascii"));
    model.facts.push_back(intFact("blocks", std::int64_t(blocks)));
    ModelPart part;
    part.pointCount = table.rows();
    part.points = table.take(columnNames(table.columnCount()));
    model.parts.push_back(std::move(part));
    return true;
}
