#ifndef FOLDERLISTING_H
#define FOLDERLISTING_H

#include <QByteArray>
#include <QList>
#include <QString>

// A file as the file system names it. A Linux file name is any string of bytes, not always
// valid UTF-8, so the path is kept as those bytes; its text shows bytes that are not UTF-8 as
// replacement characters and serves for display and for the suffix only.
struct LocalFile
{
    QByteArray nativePath; // absolute
    QString path; // absolute, as shown

    // The name as shown, without its folder.
    QString fileName() const;
    // Whether the text names the same bytes, so that it can be opened as it is.
    bool isTextExact() const;
    bool operator==(const LocalFile &other) const { return nativePath == other.nativePath; }
};

// The folder's files whose suffix is supported (any case): regular files and links to them,
// no subfolders, no hidden files. Names are read as bytes, so a name that is not valid UTF-8 is
// listed too. Sorted in natural order of the shown names ("img2" before "img10"), which does
// not depend on the user's locale. Empty when the folder cannot be read.
QList<LocalFile> listSupportedFiles(const QString &folder);

#endif // FOLDERLISTING_H
