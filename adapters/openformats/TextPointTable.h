#ifndef OPENFORMATS_TEXTPOINTTABLE_H
#define OPENFORMATS_TEXTPOINTTABLE_H

#include "ObjectModel3d.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The rows of a point list written as text, one point per line with the same number of
// numbers on every line (blanks, tabs or commas between them). Columns are read as reals;
// nan and inf stay values.
class TextPointTable
{
public:
    // Reads one line; the first line fixes the number of columns, which must be at least
    // minimumColumns. lineNumber and what go into the error text.
    bool addLine(std::string_view line, std::size_t lineNumber, const char *what,
        std::size_t minimumColumns, std::string &error);
    std::size_t rows() const { return columns.empty() ? 0 : columns.front().size(); }
    std::size_t columnCount() const { return columns.size(); }
    // Hands the columns over under the given names; columns beyond the names are called
    // column_<n>, counted from 1.
    std::vector<ModelAttribute> take(const std::vector<std::string> &names);

private:
    std::vector<std::vector<double>> columns;
    std::vector<double> row;
};

#endif // OPENFORMATS_TEXTPOINTTABLE_H
