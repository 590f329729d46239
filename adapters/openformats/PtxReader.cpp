/*
 * Turns each scan of the text into one model part, with its grid size and scanner pose as facts
 * and its points as columns. A single reader object carries the position in the text from scan to
 * scan: atEnd moves to the next scan or reports the end, then readScan consumes exactly that scan.
 * Both must alternate in this order, because a scan has no end mark and its length follows only
 * from its two counts.
 */
#include "PtxReader.h"

#include "BodyCursor.h"
#include "TextPointTable.h"

namespace {

class ScanReader
{
public:
    explicit ScanReader(std::string_view file) : lines(file) { }

    // Skips the blank lines between scans; true when nothing but blanks is left.
    bool atEnd()
    {
        for (;;) {
            const std::string_view rest = lines.remaining();
            if (rest.find_first_not_of(" \t\r\n") == std::string_view::npos)
                return true;
            // The first line has content, so it stays unread for readScan. Without a newline, find
            // gives npos and substr takes the whole rest.
            if (rest.substr(0, rest.find('\n')).find_first_not_of(" \t\r")
                != std::string_view::npos)
                return false;
            std::string_view blank;
            lines.next(blank);
        }
    }

    // The part is filled only after the last point line was read, so a failure leaves it as it
    // came. Scans are numbered from 0 in names and messages alike.
    bool readScan(std::size_t scan, ModelPart &part, std::string &error)
    {
        std::uint64_t columns = 0;
        std::uint64_t rows = 0;
        if (!readCount(columns, "columns", scan, error) || !readCount(rows, "rows", scan, error))
            return false;
        std::vector<double> position;
        std::vector<double> axes;
        std::vector<double> matrix;
        if (!readNumbers(1, 3, position, "scanner position", scan, error)
            || !readNumbers(3, 3, axes, "scanner axes", scan, error)
            || !readNumbers(4, 4, matrix, "registration matrix", scan, error))
            return false;
        // A point line takes at least one byte, so more points than bytes left cannot be there.
        // Dividing avoids overflow in the test and guarantees that the product below fits: with
        // 1000 bytes left and 300 rows, 3 columns pass and 4 are refused. Zero rows skip the
        // division and give a scan without points.
        if (rows != 0 && columns > lines.remaining().size() / rows) {
            error = "The PTX scan " + std::to_string(scan) + " declares " + std::to_string(columns)
                + " x " + std::to_string(rows) + " points, more than the file holds";
            return false;
        }
        const std::uint64_t points = columns * rows;
        TextPointTable table;
        std::string_view line;
        for (std::uint64_t i = 0; i < points; ++i) {
            if (!lines.next(line)) {
                error = "The PTX file ends within scan " + std::to_string(scan) + " after "
                    + std::to_string(i) + " of its " + std::to_string(points) + " points";
                return false;
            }
            if (!table.addLine(line, lines.lineNumber(), "PTX", 4, error))
                return false;
        }
        part.name = "scan " + std::to_string(scan);
        part.facts.push_back(intFact("columns", std::int64_t(columns)));
        part.facts.push_back(intFact("rows", std::int64_t(rows)));
        part.facts.push_back({"scanner_position", ValueColumn::reals(std::move(position))});
        part.facts.push_back({"scanner_axes", ValueColumn::reals(std::move(axes))});
        part.facts.push_back({"registration_matrix", ValueColumn::reals(std::move(matrix))});
        part.pointCount = table.rows();
        part.points = table.take({"x", "y", "z", "intensity", "red", "green", "blue"});
        return true;
    }

private:
    bool header(std::string_view &line, const char *what, std::size_t scan, std::string &error)
    {
        if (lines.next(line))
            return true;
        error = std::string("The PTX file ends before the ") + what + " of scan "
            + std::to_string(scan);
        return false;
    }

    // Only the first token of the line is looked at. Zero is accepted here, as readScan copes with
    // an empty grid.
    bool readCount(std::uint64_t &value, const char *what, std::size_t scan, std::string &error)
    {
        std::string_view line;
        if (!header(line, what, scan, error))
            return false;
        body::Tokens tokens(line);
        std::string_view token;
        if (!tokens.next(token) || !body::parseUnsigned(token, value)) {
            error = std::string("The PTX file has no number of ") + what + " for scan "
                + std::to_string(scan) + " on line " + std::to_string(lines.lineNumber());
            return false;
        }
        return true;
    }

    // Appends line after line to one flat vector, so the matrix ends up as 16 values in the file's
    // row order. Counting stops at the first token that is not a number: with three per line, "1 0
    // x" counts 2 and fails, as does a line of four numbers.
    bool readNumbers(int lineCount, std::size_t perLine, std::vector<double> &values,
        const char *what, std::size_t scan, std::string &error)
    {
        for (int l = 0; l < lineCount; ++l) {
            std::string_view line;
            if (!header(line, what, scan, error))
                return false;
            body::Tokens tokens(line);
            std::string_view token;
            std::size_t count = 0;
            double value = 0;
            while (tokens.next(token) && body::parseReal(token, value)) {
                values.push_back(value);
                ++count;
            }
            if (count != perLine) {
                error = std::string("The PTX file has no valid ") + what + " for scan "
                    + std::to_string(scan) + " on line " + std::to_string(lines.lineNumber());
                return false;
            }
        }
        return true;
    }

    body::LineReader lines;
};

} // namespace

bool PtxReader::read(std::string_view file, ObjectModel3d &model, std::string &error)
{
    ScanReader reader(file);
    model.partsKey = "scans";
    // Scans read before a failure stay in model.parts, so the model is complete only when true is
    // returned.
    for (std::size_t scan = 0; !reader.atEnd(); ++scan) {
        ModelPart part;
        if (!reader.readScan(scan, part, error))
            return false;
        model.parts.push_back(std::move(part));
    }
    // Reached with no parts when the text is empty or blank. This test and num_scans count all
    // parts of the model, so it has to arrive without any.
    if (model.parts.empty()) {
        error = "The PTX file holds no scan";
        return false;
    }
    model.facts.push_back(textFact("format", "PTX"));
    model.facts.push_back(textFact("encoding", "ascii"));
    model.facts.push_back(intFact("num_scans", std::int64_t(model.parts.size())));
    return true;
}
