/*
 * Reads a text list of image files into entries, resolving relative names against the list's own
 * folder. Size and NUL bytes are checked before lines are split, which turns binary files down
 * early. The caller should pass an empty vector: entries are appended, and both the limit and the
 * final emptiness test count what it already holds.
 */
#include "SequenceFile.h"

#include "FileAccess.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

// A sequence is a short list; anything far larger is not one.
constexpr std::streamoff kMaxFileSize = 16 * 1024 * 1024;
constexpr std::size_t kMaxEntries = 100000;

// Also removes the carriage return that getline leaves on CRLF lines: "a.png\r" becomes "a.png".
std::string trimmed(const std::string &line)
{
    const char *const kSpace = " \t\r\n\f\v";
    const std::size_t first = line.find_first_not_of(kSpace);
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
}

} // namespace

bool readSequenceFile(
    const std::string &path, std::vector<SequenceEntry> &entries, std::string &error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = cannotOpen(path, errno);
        return false;
    }
    file.seekg(0, std::ios::end);
    if (file.tellg() > kMaxFileSize) {
        error = "Not an image sequence: the file is far too large for a list of file names";
        return false;
    }
    file.seekg(0);
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    if (text.find('\0') != std::string::npos) {
        error = "Not an image sequence: the file is not text";
        return false;
    }
    const std::size_t slash = path.find_last_of('/');
    // Keeps the slash: /data/run.seq gives /data/, so a.png resolves to /data/a.png. Without a
    // slash, names stay relative to the working directory.
    const std::string folder
        = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string name = trimmed(line);
        if (name.empty() || name.front() == '#')
            continue;
        if (entries.size() == kMaxEntries) {
            error = "The image sequence names more than " + std::to_string(kMaxEntries) + " files";
            return false;
        }
        entries.push_back({name, name.front() == '/' ? name : folder + name});
    }
    if (entries.empty()) {
        error = "The image sequence names no image files";
        return false;
    }
    return true;
}
