#ifndef DECODEDIMAGECACHE_H
#define DECODEDIMAGECACHE_H

#include "DictNode.h"
#include "DisplayRange.h"
#include "ImageSamples.h"
#include "SampleHistogram.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// Which image of which file, in which version of the file: a file written or replaced since
// has another modification or status-change time, size or inode, and so another key. Files
// are known by their path as bytes, so that names that are not valid UTF-8 stay apart.
struct DecodedImageKey
{
    QByteArray nativePath;
    qint64 modifiedNs = 0;
    qint64 statusChangedNs = 0;
    qint64 fileSize = -1;
    quint64 device = 0;
    quint64 inode = 0;
    DictPath nodePath; // the key path of the image node in the file's document
    int objectIndex = 0;

    // The key of an image of the file at nativePath as the file is now; a file that cannot be
    // looked at has the size -1.
    static DecodedImageKey forFile(
        const QByteArray &nativePath, const DictPath &nodePath, int index);

    friend bool operator==(const DecodedImageKey &a, const DecodedImageKey &b)
    {
        return a.nativePath == b.nativePath && a.modifiedNs == b.modifiedNs
            && a.statusChangedNs == b.statusChangedNs && a.fileSize == b.fileSize
            && a.device == b.device && a.inode == b.inode && a.nodePath == b.nodePath
            && a.objectIndex == b.objectIndex;
    }
};

// One decoded image as the preview shows it: the 8-bit pixels, whether it has one channel, and
// the stored samples of a wider type with their format. Stored samples may stand alone, without
// pixels, where the picture is made from them again.
struct DecodedImage
{
    QImage image;
    bool grayscale = false;
    std::optional<SampleFormat> sampleFormat;
    std::shared_ptr<const ImageSamples> samples;
    std::shared_ptr<const SampleHistogram> histogram; // of the samples
    // The display range under which image shows the samples already; empty while its pixels
    // are still to be mapped from them.
    std::optional<DisplayRange> renderedRange;

    // What holding it costs: the pixels, the stored samples and their histogram.
    qint64 bytes() const;
};

// The images decoded last, so that a step back to one of them shows it at once. It holds at
// most byteLimit bytes: the image used longest ago goes first, and an image larger than the
// whole limit is not kept. Images share their pixels with the copies handed out, so an image
// still shown after it left costs nothing more.
class DecodedImageCache
{
public:
    explicit DecodedImageCache(qint64 byteLimit);

    void insert(const DecodedImageKey &key, const DecodedImage &image);
    // The image, made the most recently used; empty when it is not held.
    std::optional<DecodedImage> find(const DecodedImageKey &key);
    // Drops every image of the file, whatever its version.
    void removeFile(const QByteArray &nativePath);
    void clear();

    qint64 byteLimit() const { return limit; }
    qint64 bytesHeld() const { return held; }
    // From the most to the least recently used.
    QList<DecodedImageKey> keys() const;

private:
    struct Entry
    {
        DecodedImageKey key;
        DecodedImage image;
        qint64 bytes = 0;
    };
    void evictDownTo(qint64 bytes);

    qint64 limit;
    qint64 held = 0;
    QList<Entry> entries; // most recently used first; a handful at most
};

#endif // DECODEDIMAGECACHE_H
