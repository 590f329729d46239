#include "AdapterManager.h"
#include "MainWindow.h"
#include "RichMessageBox.h"
#include "VexadictConfig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>

#include <dlfcn.h>

#include <memory>

namespace {

// Loads one of HALCON's libraries with global visibility so that the adapter, loaded later,
// resolves HALCON's symbols from it. Returns whether it opened; fills loaderError with the
// loader's text on failure.
bool loadGlobal(const QString &path, QString *loaderError)
{
    if (dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_GLOBAL))
        return true;
    const char *text = dlerror();
    *loaderError = text ? QString::fromLocal8Bit(text) : QString();
    return false;
}

// Opens libhalcon.so, then libhalconcpp.so, from libraryDir. On failure detail holds the
// loader's text, which may be empty.
bool loadHalconLibraries(const QString &libraryDir, QString *detail)
{
    const bool halconLoaded = loadGlobal(libraryDir + QStringLiteral("/libhalcon.so"), detail);
    if (!halconLoaded && !detail->isEmpty())
        return false; // a loader error from libhalcon.so is final: libhalconcpp.so is not tried
    if (!loadGlobal(libraryDir + QStringLiteral("/libhalconcpp.so"), detail))
        return false;
    return halconLoaded;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vexadict"));
    QCoreApplication::setOrganizationName(QStringLiteral(VEXADICT_ORGANIZATION_NAME));
    QCoreApplication::setOrganizationDomain(QStringLiteral(VEXADICT_ORGANIZATION_DOMAIN));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vexadict.png")));

    QString errorText;
    const std::optional<ResolvedAdapter> resolved
        = AdapterManager::resolveActiveAdapter(&errorText);
    if (!resolved) {
        showRichMessageBox(nullptr, QMessageBox::Critical, QObject::tr("vexadict"), errorText);
        return 1;
    }

    const QString libraryDir = resolved->halconLibraryDir;
    QString detail;
    if (!loadHalconLibraries(libraryDir, &detail)) {
        QMessageBox::critical(nullptr, QObject::tr("vexadict"),
            QObject::tr("Failed to load HALCON's own shared libraries from:\n%1\n\n%2")
                .arg(libraryDir, detail),
            QMessageBox::Ok);
        return 1;
    }

    auto window = std::make_unique<MainWindow>(resolved->adapterPath);
    window->resize(1280, 800);
    window->show();

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1)
        window->openPath(arguments.at(1));

    return app.exec();
}
