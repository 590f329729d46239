#ifndef OPENFORMATS_SEQUENCEFILE_H
#define OPENFORMATS_SEQUENCEFILE_H

#include <string>
#include <vector>

// An image sequence: a text file naming one image file per line. Relative names are taken
// from the sequence file's folder; blank lines and lines starting with # are skipped.
struct SequenceEntry
{
    std::string name; // as written in the file
    std::string path; // resolved
};

bool readSequenceFile(
    const std::string &path, std::vector<SequenceEntry> &entries, std::string &error);

#endif // OPENFORMATS_SEQUENCEFILE_H
