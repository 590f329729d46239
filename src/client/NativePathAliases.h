#ifndef NATIVEPATHALIASES_H
#define NATIVEPATHALIASES_H

#include "FolderListing.h"

#include <QHash>
#include <QString>

#include <memory>

class QTemporaryDir;

// Gives code that takes paths as text (the adapter contract passes UTF-32) a path that opens a
// listed file. A file whose text names its bytes exactly is opened through that text; for any
// other a symbolic link to it is made in a private temporary folder, under the file's shown
// name, so that the suffix and the name the adapter reports stay those the user sees. The
// links, and the folder, last as long as this object: adapters may read a file again after
// parsing it.
class NativePathAliases
{
public:
    NativePathAliases();
    ~NativePathAliases();
    NativePathAliases(const NativePathAliases &) = delete;
    NativePathAliases &operator=(const NativePathAliases &) = delete;

    // Empty, with the system's reason in errorText, when no link could be made.
    QString openablePath(const LocalFile &file, QString *errorText = nullptr);

private:
    std::unique_ptr<QTemporaryDir> folder;
    QHash<QByteArray, QString> links;
};

#endif // NATIVEPATHALIASES_H
