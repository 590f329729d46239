#include "AdapterManager.h"
#include "CommandLine.h"
#include "InstallationHint.h"
#include "MainWindow.h"
#include "RichMessageBox.h"
#include "VexadictConfig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QTimer>

#include <dlfcn.h>

#include <cstdio>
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

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Prints help, version or a command-line error. Returns the exit code, or -1 when the command
// line asks for the window.
int answerOnTerminal(const CommandLine &commandLine)
{
    switch (commandLine.request) {
    case CommandLine::Request::ShowHelp:
    case CommandLine::Request::ShowVersion:
        std::fputs(commandLine.text.toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Request::Fail:
        std::fprintf(stderr, "%s\n", commandLine.text.toLocal8Bit().constData());
        return 1;
    case CommandLine::Request::Run:
        break;
    }
    return -1;
}

// Help and version need no display: they are answered before the application object, whose
// platform would need one. Only an application object strips Qt's own options (-platform,
// ...), so a command line that does not parse yet is parsed again once it exists.
bool answeredWithoutDisplay(int argc, char *argv[], int *exitCode)
{
    const CommandLine early = parseCommandLine(argumentList(argc, argv));
    if (early.request != CommandLine::Request::ShowHelp
        && early.request != CommandLine::Request::ShowVersion)
        return false;
    // The usage line names the executable, which the parser reads from a core application.
    const QCoreApplication core(argc, argv);
    *exitCode = answerOnTerminal(parseCommandLine(QCoreApplication::arguments()));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    int exitCode = 0;
    if (answeredWithoutDisplay(argc, argv, &exitCode))
        return exitCode;

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vexadict"));
    QCoreApplication::setOrganizationName(QStringLiteral(VEXADICT_ORGANIZATION_NAME));
    QCoreApplication::setOrganizationDomain(QStringLiteral(VEXADICT_ORGANIZATION_DOMAIN));
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    exitCode = answerOnTerminal(commandLine);
    if (exitCode >= 0)
        return exitCode;
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vexadict.png")));

    QString errorText;
    const std::optional<ResolvedAdapter> resolved
        = AdapterManager::resolveActiveAdapter(&errorText);
    if (!resolved) {
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        errorText += QStringLiteral("\n\n")
            + installationHint(QCoreApplication::applicationDirPath(),
                environment.value(QStringLiteral("HALCONROOT")),
                environment.value(QStringLiteral("HALCONARCH")));
        // Also on the terminal, where a program started from a shell or a script is watched.
        std::fprintf(stderr, "%s\n", errorText.toLocal8Bit().constData());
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
    window->restoreWindowLayout(QSize(1280, 800));
    window->show();

    // Opened from inside the event loop: the window paints before the load starts, and a window
    // closed during the load ends the event loop the program then runs, not one already left.
    if (!commandLine.paths.isEmpty()) {
        const QString path = commandLine.paths.first();
        QTimer::singleShot(0, window.get(), [&window, path] { window->openPath(path); });
    }

    return app.exec();
}
