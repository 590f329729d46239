#include "DecodedImageCache.h"

#include <QFileInfo>

#include <algorithm>

DecodedImageKey DecodedImageKey::forFile(
    const QString &filePath, const DictPath &nodePath, int index)
{
    const QFileInfo file(filePath);
    DecodedImageKey key;
    key.filePath = file.absoluteFilePath();
    key.modified = file.lastModified();
    key.statusChanged = file.metadataChangeTime();
    key.fileSize = file.exists() ? file.size() : -1;
    key.nodePath = nodePath;
    key.objectIndex = index;
    return key;
}

qint64 DecodedImage::bytes() const
{
    return qint64(image.sizeInBytes()) + (samples ? qint64(samples->data.size()) : 0);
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
    if ((image.image.isNull() && !image.samples) || bytes > limit)
        return;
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
    Entry entry = *known;
    entries.erase(known);
    entries.prepend(entry);
    return entry.image;
}

void DecodedImageCache::removeFile(const QString &filePath)
{
    const QString path = QFileInfo(filePath).absoluteFilePath();
    entries.removeIf([&](const Entry &entry) {
        if (entry.key.filePath != path)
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
