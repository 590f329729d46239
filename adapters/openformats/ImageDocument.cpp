/*
 * Builds a tree of two nodes, a root and one iconic child, for an image file or a list of frames.
 * loadImageFile makes one object for each page header read, loadSequence one for each entry of the
 * list, readable or not. Both pass the objects to the constructor, which keeps them in bundle and
 * writes the summary and detail lines from them. Only headers are read here; pixels are decoded
 * later through bundle.
 */
#include "ImageDocument.h"

#include "FileAccess.h"
#include "SequenceFile.h"
#include "TextConversion.h"

#include <limits>
#include <unordered_map>

namespace {

// Detail lines of a large bundle stop here; the panel shows what the node reports.
constexpr std::size_t kMaxDetailLines = 1000;

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// info counts only when readable is set; otherwise error holds the reason.
struct FrameHeader
{
    bool readable = false;
    ImageInfo info;
    std::string error;
};

// A frame is the first page of its file; reading the pages after it would only cost time.
FrameHeader readFrameHeader(const std::string &path)
{
    FrameHeader header;
    std::vector<ImageInfo> pages;
    // The file check runs first, so that a missing file, a folder or a pipe is refused with its
    // own reason before a codec opens it.
    header.readable = checkReadableFile(path, header.error)
        && readImageHeaders(path, imageFormatOf(path), 1, pages, header.error);
    if (header.readable)
        header.info = pages.front();
    return header;
}

std::string sizeText(const ImageInfo &info)
{
    return std::to_string(info.width) + " x " + std::to_string(info.height);
}

std::string describe(const ImageInfo &info)
{
    return sizeText(info) + ", " + std::to_string(info.channels)
        + (info.channels == 1 ? " channel, " : " channels, ") + pixelTypeName(info.sampleType)
        + (info.hasAlpha ? ", with domain" : "");
}

// One object gets a line for each property, several get one line each, with the error in place of
// the description for an unreadable one.
std::vector<std::wstring> detailLinesOf(const std::vector<ImageBundle::Object> &objects)
{
    std::vector<std::wstring> lines;
    // A lone object has a readable header: loadSequence gives up when no frame can be read, and
    // loadImageFile makes objects only from headers that were read.
    if (objects.size() == 1) {
        const ImageInfo &info = objects.front().info;
        lines.push_back(text::fromUtf8("size: " + sizeText(info)));
        lines.push_back(text::fromUtf8("channels: " + std::to_string(info.channels)));
        lines.push_back(
            text::fromUtf8(std::string("pixel type: ") + pixelTypeName(info.sampleType)));
        lines.push_back(text::fromUtf8(
            info.hasAlpha ? "domain: from the alpha channel" : "domain: full image"));
        return lines;
    }
    for (std::size_t i = 0; i < objects.size() && i < kMaxDetailLines; ++i) {
        const ImageBundle::Object &object = objects[i];
        lines.push_back(text::fromUtf8("[" + std::to_string(i) + "] " + object.name + ": "
            + (object.error.empty() ? describe(object.info) : object.error)));
    }
    return lines;
}

std::string summaryOf(const std::vector<ImageBundle::Object> &objects, std::size_t pageTotal)
{
    if (objects.size() == 1 && pageTotal == 1)
        return describe(objects.front().info);
    std::size_t failed = 0;
    for (const ImageBundle::Object &object : objects)
        failed += object.error.empty() ? 0 : 1;
    std::string summary = std::to_string(objects.size()) + " images";
    // With 10 of 40 pages read this gives "10 images (first 10 of 40 pages)".
    if (pageTotal > objects.size())
        summary += " (first " + std::to_string(objects.size()) + " of " + std::to_string(pageTotal)
            + " pages)";
    // The first image is described only when none failed, as it may itself be the unreadable one
    // and have an empty info.
    if (failed == 0)
        summary += ", first " + describe(objects.front().info);
    else
        summary += ", " + std::to_string(failed) + " unreadable";
    return summary;
}

} // namespace

// The objects are copied into bundle rather than moved, because the body still reads them for the
// count, the summary and the detail lines.
ImageDocument::ImageDocument(
    const std::string &path, std::vector<ImageBundle::Object> objects, std::size_t pageTotal)
    : bundle(objects)
{
    const std::size_t count = objects.size();
    rootNode = std::make_unique<TreeNode>(
        DictNodeKind::Container, text::fromUtf8(baseName(path)), L"file", L"1 object");
    auto image = std::make_unique<TreeNode>(DictNodeKind::Iconic, L"image",
        count == 1 ? std::wstring(L"image")
                   : text::fromUtf8("images[" + std::to_string(count) + "]"),
        text::fromUtf8(summaryOf(objects, pageTotal)));
    // The node gets the address of bundle. That member is declared before rootNode and therefore
    // destroyed after it, so it outlives the nodes.
    image->setImages(&bundle, detailLinesOf(objects));
    rootNode->addChild(std::move(image));
}

std::unique_ptr<ImageDocument> ImageDocument::loadImageFile(
    const std::string &path, std::string &error)
{
    const ImageFormat format = imageFormatOf(path);
    std::vector<ImageInfo> pages;
    int pageTotal = 0;
    // No page limit is set here; pageTotal can still come back larger than the number of pages
    // read.
    if (!readImageHeaders(path, format, std::numeric_limits<int>::max(), pages, error, &pageTotal))
        return {};
    std::vector<ImageBundle::Object> objects;
    // Names count from 1 and the stored page index from 0: index 0 is "page 1".
    for (std::size_t page = 0; page < pages.size(); ++page)
        objects.push_back(
            {path, "page " + std::to_string(page + 1), format, int(page), pages[page], {}});
    return std::unique_ptr<ImageDocument>(
        new ImageDocument(path, std::move(objects), std::size_t(pageTotal)));
}

std::unique_ptr<ImageDocument> ImageDocument::loadSequence(
    const std::string &path, std::string &error)
{
    std::vector<SequenceEntry> entries;
    if (!readSequenceFile(path, entries, error))
        return {};
    // A header can take a while to read (a PNG of many chunks, say), and a list may name the
    // same file on every one of its lines: each file is read once.
    std::unordered_map<std::string, FrameHeader> headers;
    std::vector<ImageBundle::Object> objects;
    std::size_t readable = 0;
    for (const SequenceEntry &entry : entries) {
        // try_emplace adds an empty header only for a path not seen before, and it is filled in
        // place. A path listed 500 times is read once and still gives 500 objects.
        const auto [known, isNew] = headers.try_emplace(entry.path);
        if (isNew)
            known->second = readFrameHeader(entry.path);
        // Unreadable frames stay in the list with their error, so that an index in the bundle
        // matches the position in the sequence.
        const FrameHeader &header = known->second;
        objects.push_back({entry.path, entry.name, imageFormatOf(entry.path), 0, header.info,
            header.readable ? std::string() : header.error});
        readable += header.readable ? 1 : 0;
    }
    // One readable frame is enough to open the sequence.
    if (readable == 0) {
        error = "None of the " + std::to_string(objects.size())
            + " images named by the sequence can be read; the first: " + objects.front().error;
        return {};
    }
    // Taken before the call, since the order in which arguments are evaluated is not fixed and
    // objects may already be moved from. Passing the count as the page total also keeps the "first
    // n of m" note out of the summary.
    const std::size_t count = objects.size();
    return std::unique_ptr<ImageDocument>(new ImageDocument(path, std::move(objects), count));
}
