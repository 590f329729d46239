/*
 * Works out file names and filters for saving, from filter strings whose entries are separated by
 * ";;". entrySuffixes reads the suffixes of one entry, in lower case and without the dot, and both
 * the default suffix and the choice of entries rest on it.
 */
#include "SaveFileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The patterns inside the parentheses of one filter entry, "*.tif *.tiff" → "tif", "tiff".
QStringList entrySuffixes(const QString &entry)
{
    // An entry for "*.*" yields no suffix, because the star is not among the characters captured.
    static const QRegularExpression kPattern(QStringLiteral(R"(\*\.([A-Za-z0-9_]+))"));
    QStringList suffixes;
    // The last parenthesis is used, since the description may contain some of its own.
    const int open = int(entry.lastIndexOf(QLatin1Char('(')));
    auto matches = kPattern.globalMatch(open >= 0 ? entry.mid(open) : entry);
    while (matches.hasNext())
        suffixes << matches.next().captured(1).toLower();
    return suffixes;
}

} // namespace

QString firstFilterSuffix(const QString &filter)
{
    const QStringList suffixes = entrySuffixes(filter.section(QStringLiteral(";;"), 0, 0));
    return suffixes.isEmpty() ? QString() : QLatin1Char('.') + suffixes.first();
}

QString nameWithFilterSuffix(const QString &path, const QString &selectedFilter)
{
    if (path.isEmpty())
        return path;
    const QFileInfo info(path);
    // ".profile" is a name without a suffix, "a." one with an empty suffix the user typed.
    const QString name = info.fileName();
    if (name.lastIndexOf(QLatin1Char('.')) > 0)
        return path;
    return path + firstFilterSuffix(selectedFilter);
}

QString madeSaveName(const QString &openFile, const QString &nodeLabel, const QString &suffix)
{
    // A whole run of unfit characters becomes a single underscore, so "a / b" turns into "a_b".
    static const QRegularExpression kUnfit(QStringLiteral(R"([/\\:*?"<>|\x00-\x1f\s]+)"));
    const QFileInfo file(openFile);
    QString name = file.completeBaseName();
    QString label = nodeLabel;
    label.replace(kUnfit, QStringLiteral("_"));
    if (!label.isEmpty())
        name += (name.isEmpty() ? QString() : QStringLiteral("_")) + label;
    if (name.isEmpty())
        name = QStringLiteral("export");
    // The suffix is appended as given, so it must bring its own dot: "/data/scan.v2.png" with
    // label "a/b" and ".tif" becomes "/data/scan.v2_a_b.tif".
    return QDir(file.absolutePath()).filePath(name + suffix);
}

// Keeps the entries that offer at least one of the suffixes, which must be in lower case without a
// dot to match.
QString filterForSuffixes(const QString &filter, const QStringList &suffixes)
{
    if (suffixes.isEmpty())
        return filter;
    QStringList kept;
    for (const QString &entry : filter.split(QStringLiteral(";;"))) {
        for (const QString &suffix : entrySuffixes(entry)) {
            if (suffixes.contains(suffix)) {
                kept << entry;
                // One match is enough; going on could add the same entry twice.
                break;
            }
        }
    }
    // When nothing matches, the full filter is returned instead of an empty one.
    return kept.isEmpty() ? filter : kept.join(QStringLiteral(";;"));
}
