/*
 * Turns the argument list into a CommandLine value without printing or exiting, which leaves both
 * to the caller. A parse error is looked at first, then help, then version, and only a line with
 * none of these yields paths with the default request, Run.
 */
#include "CommandLine.h"

#include "VexadictConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("CommandLine",
        "Shows HALCON dictionaries, object files, deep-learning models, 3D object models, "
        "images and image sequences as a tree with a preview.\n\n"
        "The HALCON installation is found through the environment variables HALCONROOT "
        "(its folder) and HALCONARCH (its architecture, for example x64-linux)."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("paths"),
        QCoreApplication::translate("CommandLine",
            "Files or folders to open; the first one is shown, with the other files of its "
            "folder one Page Down away."),
        QCoreApplication::translate("CommandLine", "[path...]"));

    CommandLine result;
    // parse only records errors and options, whereas process would print and end the program
    // itself. An unknown option beside --help therefore gives Fail, not the help text.
    if (!parser.parse(arguments)) {
        result.request = CommandLine::Request::Fail;
        result.text = parser.errorText() + QLatin1Char('\n')
            + QCoreApplication::translate("CommandLine", "Try '%1 --help' for more information.")
                  .arg(QStringLiteral("vexadict"));
        return result;
    }
    // addHelpOption also registers --help-all as an option of its own, which isSet(helpOption)
    // does not cover. Both get the same text here.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        result.request = CommandLine::Request::ShowHelp;
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.request = CommandLine::Request::ShowVersion;
        result.text = QStringLiteral("vexadict %1\n").arg(QStringLiteral(VEXADICT_VERSION));
        return result;
    }
    result.paths = parser.positionalArguments();
    return result;
}
