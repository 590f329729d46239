/*
 * Finds a path for a file in up to three steps: its own text, a link made earlier, or a new link.
 * The hash is keyed by the native bytes, and its size numbers the next subfolder, so removing
 * entries could make numbers collide.
 */
#include "NativePathAliases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <unistd.h>

NativePathAliases::NativePathAliases() = default;

// Defined here because the unique_ptr can delete a QTemporaryDir only where that type is complete.
NativePathAliases::~NativePathAliases() = default;

QString NativePathAliases::openablePath(const LocalFile &file, QString *errorText)
{
    if (file.isTextExact())
        return file.path;
    if (const auto known = links.constFind(file.nativePath); known != links.cend())
        return *known;
    if (!folder)
        folder = std::make_unique<QTemporaryDir>();
    // One subfolder per link: two names that differ only in bytes that are not UTF-8 are
    // shown alike.
    const QString linkFolder = folder->filePath(QString::number(links.size()));
    const QString link = QDir(linkFolder).filePath(file.fileName());
    if (!folder->isValid() || !QDir().mkpath(linkFolder)
        || ::symlink(file.nativePath.constData(), QFile::encodeName(link).constData()) != 0) {
        if (errorText) {
            *errorText = folder->isValid() ? QString::fromLocal8Bit(std::strerror(errno))
                                           : folder->errorString();
        }
        return QString();
    }
    // Recorded only after success, so a failed file is tried again on the next call.
    links.insert(file.nativePath, link);
    return link;
}
