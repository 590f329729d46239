/*
 * Keeps recently decoded images within a byte budget, in a list ordered from most to least
 * recently used. Images are stored and looked up under a key built from the file's current stat
 * data; insert and find both put the entry at the front, so eviction takes from the back. held has
 * to equal the sum of the entries' bytes, so whatever adds or drops an entry adjusts it too.
 */
#include "DecodedImageCache.h"

#include <sys/stat.h>

#include <algorithm>

DecodedImageKey DecodedImageKey::forFile(
    const QByteArray &nativePath, const DictPath &nodePath, int index)
{
    DecodedImageKey key;
    key.nativePath = nativePath;
    key.nodePath = nodePath;
    key.objectIndex = index;
    struct stat status
    {
    };
    if (::stat(nativePath.constData(), &status) != 0)
        return key;
    // One integer of nanoseconds, so that two writes within the same second can still differ: 5 s
    // and 20 ns give 5000000020.
    key.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    key.statusChangedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    key.fileSize = qint64(status.st_size);
    key.device = quint64(status.st_dev);
    key.inode = quint64(status.st_ino);
    return key;
}

qint64 DecodedImage::bytes() const
{
    return qint64(image.sizeInBytes()) + (samples ? qint64(samples->data.size()) : 0)
        + (histogram ? qint64(histogram->counts().size() * sizeof(quint64)) : 0);
}

DecodedImageCache::DecodedImageCache(qint64 byteLimit) : limit(std::max<qint64>(byteLimit, 0)) { }

void DecodedImageCache::insert(const DecodedImageKey &key, const DecodedImage &image)
{
    const auto same = [&](const Entry &entry) {
        return entry.key == key;
    };
    const auto known = std::find_if(entries.begin(), entries.end(), same);
    if (known != entries.end()) {
        held -= known->bytes;
        entries.erase(known);
    }
    const qint64 bytes = image.bytes();
    // The earlier entry is already gone here, so a refused image leaves nothing under its key.
    if ((image.image.isNull() && !image.samples) || bytes > limit)
        return;
    // With a limit of 100 and an image of 30, old entries go until at most 70 are held. The target
    // cannot be negative, as larger images have returned above.
    evictDownTo(limit - bytes);
    entries.prepend({key, image, bytes});
    held += bytes;
}

std::optional<DecodedImage> DecodedImageCache::find(const DecodedImageKey &key)
{
    const auto known = std::find_if(
        entries.begin(), entries.end(), [&](const Entry &entry) { return entry.key == key; });
    if (known == entries.end())
        return std::nullopt;
    // Copied first, because erasing invalidates the iterator. held stays unchanged, since the same
    // entry goes back in.
    Entry entry = *known;
    entries.erase(known);
    entries.prepend(entry);
    return entry.image;
}

void DecodedImageCache::removeFile(const QByteArray &nativePath)
{
    entries.removeIf([&](const Entry &entry) {
        if (entry.key.nativePath != nativePath)
            return false;
        held -= entry.bytes;
        return true;
    });
}

void DecodedImageCache::clear()
{
    entries.clear();
    held = 0;
}

QList<DecodedImageKey> DecodedImageCache::keys() const
{
    QList<DecodedImageKey> result;
    for (const Entry &entry : entries)
        result.append(entry.key);
    return result;
}

void DecodedImageCache::evictDownTo(qint64 bytes)
{
    while (!entries.isEmpty() && held > bytes) {
        held -= entries.last().bytes;
        entries.removeLast();
    }
}
