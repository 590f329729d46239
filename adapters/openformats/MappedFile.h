#ifndef OPENFORMATS_MAPPEDFILE_H
#define OPENFORMATS_MAPPEDFILE_H

#include <cstddef>
#include <string>
#include <string_view>

// A file mapped into memory for reading: readers take the body straight from the page cache
// instead of copying the whole file first.
class MappedFile
{
public:
    MappedFile() = default;
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;
    ~MappedFile();

    bool open(const std::string &path, std::string &error);
    std::string_view bytes() const { return {start, length}; }

private:
    const char *start = nullptr;
    std::size_t length = 0;
    bool mapped = false;
};

#endif // OPENFORMATS_MAPPEDFILE_H
