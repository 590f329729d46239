#include "InstallationHint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const char kStandinArch[] = "x64-linux";

QString shownValue(const QString &value)
{
    return value.isEmpty() ? QCoreApplication::translate("InstallationHint", "(not set)") : value;
}

} // namespace

QString shippedStandinRoot(const QString &programDir)
{
    const QDir dir(programDir);
    // The installed layout is tried before the build tree. From /usr/bin the first candidate is
    // /usr/bin/../lib/vexadict/halcon-standin, which cleanPath shortens to
    // /usr/lib/vexadict/halcon-standin for display in the command.
    const QStringList candidates = {dir.filePath(QStringLiteral("../lib/vexadict/halcon-standin")),
        dir.filePath(QStringLiteral("../halcon-standin"))};
    for (const QString &candidate : candidates) {
        const QString library
            = QDir(candidate).filePath(QStringLiteral("lib/%1/libhalcon.so").arg(kStandinArch));
        if (QFileInfo::exists(library))
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    }
    return QString();
}

QString installationHint(
    const QString &programDir, const QString &halconRoot, const QString &halconArch)
{
    // Both values go into one arg call, which replaces the markers in a single pass. A value that
    // itself contains "%2" is thus shown unchanged.
    QString hint = QCoreApplication::translate("InstallationHint",
        "HALCONROOT: %1\nHALCONARCH: %2\n\nHALCONROOT must name the folder of "
        "the HALCON installation and HALCONARCH its architecture (for example "
        "x64-linux), set before vexadict starts.")
                       .arg(shownValue(halconRoot), shownValue(halconArch));
    const QString standin = shippedStandinRoot(programDir);
    if (!standin.isEmpty()) {
        hint += QStringLiteral("\n\n")
            + QCoreApplication::translate("InstallationHint",
                "Without HALCON, start vexadict with the stand-in installation it ships, whose "
                "adapter reads JSON, images and image sequences:\nHALCONROOT=%1 HALCONARCH=%2 "
                "vexadict")
                  .arg(standin, QLatin1String(kStandinArch));
    }
    return hint;
}
