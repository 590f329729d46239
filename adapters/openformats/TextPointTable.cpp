/*
 * Collects the numbers of a text point list column by column. addLine parses a line into a scratch
 * row and spreads it over the columns only once the whole line has passed, so a refused line
 * leaves the table as it was. take moves the columns out and empties the table.
 */
#include "TextPointTable.h"

#include "BodyCursor.h"

bool TextPointTable::addLine(std::string_view line, std::size_t lineNumber, const char *what,
    std::size_t minimumColumns, std::string &error)
{
    row.clear();
    body::Tokens tokens(line, true);
    std::string_view token;
    while (tokens.next(token)) {
        double value = 0;
        if (!body::parseReal(token, value)) {
            error = std::string("The ") + what + " file has the non-numeric value "
                + std::string(token.substr(0, 40)) + " on line " + std::to_string(lineNumber);
            return false;
        }
        row.push_back(value);
    }
    // No columns yet means that this is the first line, whose count the later ones must match.
    if (columns.empty()) {
        if (row.size() < minimumColumns) {
            error = std::string("The ") + what + " file has " + std::to_string(row.size())
                + " numbers on line " + std::to_string(lineNumber) + ", fewer than the "
                + std::to_string(minimumColumns) + " of a point";
            return false;
        }
        columns.resize(row.size());
    }
    if (row.size() != columns.size()) {
        error = std::string("The ") + what + " file has " + std::to_string(row.size())
            + " numbers on line " + std::to_string(lineNumber) + " but "
            + std::to_string(columns.size()) + " on the lines before";
        return false;
    }
    // Every column grows by one value, which is why rows() may look at the first alone.
    for (std::size_t c = 0; c < row.size(); ++c)
        columns[c].push_back(row[c]);
    return true;
}

std::vector<ModelAttribute> TextPointTable::take(const std::vector<std::string> &names)
{
    std::vector<ModelAttribute> attributes;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // With names x and y, the third column becomes column_3.
        const std::string name = c < names.size() ? names[c] : "column_" + std::to_string(c + 1);
        attributes.push_back({name, ValueColumn::reals(std::move(columns[c]))});
    }
    columns.clear();
    return attributes;
}
