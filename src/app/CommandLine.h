#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>
#include <QStringList>

// What the command line asks for. Help, version and errors are answered on the terminal
// before any window or display is needed.
struct CommandLine
{
    enum class Request { Run, ShowHelp, ShowVersion, Fail };

    Request request = Request::Run;
    // Files or folders to open; the first one is opened.
    QStringList paths;
    // The text to print for ShowHelp, ShowVersion and Fail.
    QString text;
};

// Parses the whole argument list, the program's own path first.
CommandLine parseCommandLine(const QStringList &arguments);

#endif // COMMANDLINE_H
