#ifndef OPENFORMATS_TIFFCODEC_H
#define OPENFORMATS_TIFFCODEC_H

#include "RawImage.h"

#include <memory>
#include <string>
#include <vector>

// TIFF through libtiff: every page, every integer and floating-point sample type.
// At most maxPages pages are read, and never more than a file that is not broken can hold;
// pageTotal, when given, tells how many pages the file has.
bool readTiffHeaders(const std::string &path, int maxPages, std::vector<ImageInfo> &pages,
    std::string &error, int *pageTotal = nullptr);
bool decodeTiff(const std::string &path, int page, const ImageInfo &expected, RawImage &image,
    std::string &error);

// Decodes pages of a file in turn with the file kept open, so that going through all pages
// reads each directory once rather than walking from the first page for every one.
class TiffPageReader
{
public:
    TiffPageReader();
    ~TiffPageReader();

    bool decode(const std::string &path, int page, const ImageInfo &expected, RawImage &image,
        std::string &error);

private:
    struct ReadState;

    bool moveTo(const std::string &path, int page);

    std::unique_ptr<ReadState> state;
};

// Writes images as the pages of one file, each at its own precision, one page at a time. The
// file is written beside the target and replaces it only when commit succeeds; a writer
// dropped before that leaves the target as it was.
class TiffWriter
{
public:
    TiffWriter();
    ~TiffWriter();

    bool open(const std::string &path, int pageCount, std::string &error);
    bool write(const RawImage &image, std::string &error);
    bool commit(std::string &error);

private:
    struct WriteState;
    std::unique_ptr<WriteState> state;
};

#endif // OPENFORMATS_TIFFCODEC_H
