#include "FolderListing.h"

#include "FileKinds.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Natural order ("img2" before "img10") is the point of browsing a folder, so it must not
// depend on the user's locale: the C locale collates by code point and ignores numeric mode,
// so it is replaced by English collation there.
QCollator naturalOrderCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    return collator;
}

bool hasSupportedSuffix(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && fileKindForSuffix(name.mid(dot + 1));
}

// Links count as what they point to, as in a QDir listing of files; the entry's own type
// spares the stat call for plain files.
bool isRegularFile(int folder, const dirent &entry)
{
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat status;
    return ::fstatat(folder, entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

struct NamedEntry
{
    QByteArray name;
    QString shownName;
};

std::vector<NamedEntry> readSupportedEntries(const QByteArray &nativeFolder)
{
    std::vector<NamedEntry> entries;
    DIR *folder = ::opendir(nativeFolder.constData());
    if (!folder)
        return entries;
    while (const dirent *entry = ::readdir(folder)) {
        // Hidden files, "." and ".." all start with a dot.
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray name(entry->d_name);
        QString shownName = QFile::decodeName(name);
        if (hasSupportedSuffix(shownName) && isRegularFile(::dirfd(folder), *entry))
            entries.push_back({name, std::move(shownName)});
    }
    ::closedir(folder);
    return entries;
}

// Sort keys are made once per name, so that a folder of many thousands of files sorts in a
// fraction of the time that pairwise collation takes.
void sortNaturally(std::vector<NamedEntry> &entries)
{
    const QCollator collator = naturalOrderCollator();
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(collator.sortKey(entries[i].shownName), i);
    std::sort(keys.begin(), keys.end(), [&entries](const auto &a, const auto &b) {
        const int order = a.first.compare(b.first);
        if (order != 0)
            return order < 0;
        // Names the collator finds equal (img1, img01, or two names shown alike) still get one
        // stable order.
        const NamedEntry &left = entries[a.second];
        const NamedEntry &right = entries[b.second];
        return left.shownName != right.shownName ? left.shownName < right.shownName
                                                 : left.name < right.name;
    });
    std::vector<NamedEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto &key : keys)
        sorted.push_back(std::move(entries[key.second]));
    entries = std::move(sorted);
}

} // namespace

QString LocalFile::fileName() const
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool LocalFile::isTextExact() const
{
    return QFile::encodeName(path) == nativePath;
}

QList<LocalFile> listSupportedFiles(const QString &folder)
{
    const QDir dir(folder);
    QByteArray nativeFolder = QFile::encodeName(dir.absolutePath());
    std::vector<NamedEntry> entries = readSupportedEntries(nativeFolder);
    sortNaturally(entries);
    if (!nativeFolder.endsWith('/'))
        nativeFolder.append('/');
    QList<LocalFile> files;
    files.reserve(qsizetype(entries.size()));
    for (const NamedEntry &entry : entries)
        files.append({nativeFolder + entry.name, dir.absoluteFilePath(entry.shownName)});
    return files;
}
