#ifndef OPENFORMATS_FILECONTENTS_H
#define OPENFORMATS_FILECONTENTS_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The bytes of a file, read into memory of its own. The file is read rather than mapped: a
// mapped file that another program cuts while it is parsed ends the process with SIGBUS.
class FileContents
{
public:
    bool open(const std::string &path, std::string &error);
    std::string_view bytes() const { return {data.get(), length}; }

private:
    struct Release
    {
        void operator()(char *bytes) const;
    };
    std::unique_ptr<char, Release> data;
    std::size_t length = 0;
};

#endif // OPENFORMATS_FILECONTENTS_H
