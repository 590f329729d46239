#ifndef ADAPTERMANAGER_H
#define ADAPTERMANAGER_H

#include <QCoreApplication>
#include <QString>

#include <optional>

// The outcome of adapter discovery: which adapter library to load and where HALCON's own
// libraries lie.
struct ResolvedAdapter
{
    QString adapterPath;
    QString halconLibraryDir;
};

// Finds the active HALCON installation from HALCONROOT / HALCONARCH and the adapter library
// beside the executable that serves its version.
class AdapterManager
{
    Q_DECLARE_TR_FUNCTIONS(AdapterManager)

public:
    // Returns nothing when no installation or no matching adapter is found; errorText, when
    // given, then explains why.
    static std::optional<ResolvedAdapter> resolveActiveAdapter(QString *errorText);
};

#endif // ADAPTERMANAGER_H
