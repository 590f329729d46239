/*
 * Finds the adapter library that fits the installed HALCON. The installation is located through
 * HALCONROOT and HALCONARCH, and the text of its version.txt is compared with the version.txt in
 * each adapter folder. The result pairs the adapter's path with the folder of HALCON's libraries;
 * without a match the caller gets no value and a message listing the supported versions. An
 * application object must exist first, since the adapters are sought relative to the executable.
 */
#include "AdapterManager.h"

#include "VexadictConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace {

// Version folders are named without the dot: 2411 is shown as 24.11.
QString friendlyVersionFromFolderName(const QString &folderName)
{
    // Only four-character names are split; any other length is shown as it stands.
    if (folderName.size() != 4)
        return folderName;
    return folderName.left(2) + QLatin1Char('.') + folderName.right(2);
}

// Whole file as UTF-8 with surrounding white space removed; empty when it can't be opened.
QString readTrimmedText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// The folder "adapters" beside the executable, as in the build tree; an installed program keeps
// it under lib/vexadict beside bin, the place the file-system hierarchy gives a program's own
// libraries.
QString adaptersFolderPath()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString beside = programDir.filePath(QStringLiteral("adapters"));
    const QString installed
        = QDir::cleanPath(programDir.filePath(QStringLiteral("../lib/vexadict/adapters")));
    // The installed folder is used only when it exists and the one beside the executable does not.
    // With neither present, the result names a missing folder, which the caller treats as having
    // no versions.
    return QFileInfo(beside).isDir() || !QFileInfo(installed).isDir() ? beside : installed;
}

} // namespace

std::optional<ResolvedAdapter> AdapterManager::resolveActiveAdapter(QString *errorText)
{
    const QDir adaptersDir(adaptersFolderPath());
    const QStringList versionFolders = adaptersDir.exists()
        ? adaptersDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)
        : QStringList();

    // These names serve the messages only. Matching relies on the contents of version.txt, so a
    // folder's name does not decide whether it fits.
    QStringList friendlyVersions;
    for (const QString &folder : versionFolders)
        friendlyVersions.append(friendlyVersionFromFolderName(folder));
    const QString supportedVersions = friendlyVersions.isEmpty()
        ? tr("(none available)")
        : friendlyVersions.join(QStringLiteral(", "));
    const QString assistance
        = tr("For assistance, visit %1").arg(QStringLiteral(VEXADICT_SUPPORT_URL));

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString halconRoot = environment.value(QStringLiteral("HALCONROOT"));
    const QString halconArch = environment.value(QStringLiteral("HALCONARCH"));
    const QDir rootDir(halconRoot);
    // An empty path makes QDir mean the current directory, so the variables are tested for
    // emptiness before the library is looked up.
    const bool installationFound = !halconRoot.isEmpty() && !halconArch.isEmpty()
        && QFileInfo::exists(
            rootDir.filePath(QStringLiteral("lib/%1/libhalcon.so").arg(halconArch)));
    if (!installationFound) {
        if (errorText) {
            *errorText = tr("vexadict did not find a supported installation of HALCON on this "
                            "machine.\n\nSupported versions: %1.\n\n%2")
                             .arg(supportedVersions, assistance);
        }
        return std::nullopt;
    }

    const QString installedVersion
        = readTrimmedText(rootDir.filePath(QStringLiteral("version.txt")));
    // Without this test, an unreadable version on the HALCON side would equal an unreadable one in
    // an adapter folder, both being empty.
    if (!installedVersion.isEmpty()) {
        for (const QString &folder : versionFolders) {
            const QDir versionDir(adaptersDir.filePath(folder));
            // An unreadable version.txt reads as empty and so never matches.
            if (readTrimmedText(versionDir.filePath(QStringLiteral("version.txt")))
                != installedVersion)
                continue;
            const QFileInfoList adapters = versionDir.entryInfoList(
                {QStringLiteral("libvexadict_adapter_*.so")}, QDir::Files, QDir::NoSort);
            // A folder with the right version but no adapter file does not end the search; a later
            // folder with the same version can still supply one.
            if (adapters.isEmpty())
                continue;
            return ResolvedAdapter{adapters.first().absoluteFilePath(),
                rootDir.filePath(QStringLiteral("lib/%1").arg(halconArch))};
        }
    }

    // Reached when HALCON is present but no folder fits, or when its version could not be read.
    // errorText may be null, and it is left untouched on success.
    if (errorText) {
        const QString detected
            = installedVersion.isEmpty() ? tr("(could not be determined)") : installedVersion;
        *errorText = tr("vexadict doesn't support the HALCON installation found on this machine "
                        "(detected version: %1).\n\nSupported versions: %2.\n\n%3")
                         .arg(detected, supportedVersions, assistance);
    }
    return std::nullopt;
}
