/*
 * Feeds argument lists, program name first, to parseCommandLine and checks the three fields of its
 * result: the request, the paths to open and the text to print. Qt Test pairs the rows of the
 * _data function with the test of the same name, so a new case is one more row. The help text has
 * a test of its own because several parts must appear in one string.
 */
#include "CommandLine.h"
#include "VexadictConfig.h"

#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void request_data();
    void request();
    void helpNamesOptionsAndEnvironment();
};

void TestCommandLine::request_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Stored as an int so that the column works without registering the enum with the meta-type
    // system; request() casts the parsed value the same way.
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("paths");
    // An empty part demands that there is no text at all; it does not mean that the text is
    // ignored.
    QTest::addColumn<QString>("textPart");

    const int run = int(CommandLine::Request::Run);
    const int help = int(CommandLine::Request::ShowHelp);
    const int version = int(CommandLine::Request::ShowVersion);
    const int fail = int(CommandLine::Request::Fail);
    const QString vexadict = QStringLiteral("vexadict");
    QTest::newRow("nothing") << QStringList{vexadict} << run << QStringList() << QString();
    QTest::newRow("one path") << QStringList{vexadict, QStringLiteral("a.hdict")} << run
                              << QStringList{QStringLiteral("a.hdict")} << QString();
    QTest::newRow("several paths, in order")
        << QStringList{vexadict, QStringLiteral("b.hobj"), QStringLiteral("/x/a folder")} << run
        << QStringList{QStringLiteral("b.hobj"), QStringLiteral("/x/a folder")} << QString();
    // After the separator "--version" comes back as a path, and the request stays Run.
    QTest::newRow("a path after -- may start with a dash")
        << QStringList{vexadict, QStringLiteral("--"), QStringLiteral("--version")} << run
        << QStringList{QStringLiteral("--version")} << QString();
    QTest::newRow("--help") << QStringList{vexadict, QStringLiteral("--help")} << help
                            << QStringList() << QStringLiteral("Usage:");
    // Help wins over a path, and the path is dropped from the result.
    QTest::newRow("-h beside a path")
        << QStringList{vexadict, QStringLiteral("a.png"), QStringLiteral("-h")} << help
        << QStringList() << QStringLiteral("Usage:");
    QTest::newRow("--help-all") << QStringList{vexadict, QStringLiteral("--help-all")} << help
                                << QStringList() << QStringLiteral("Usage:");
    QTest::newRow("--version") << QStringList{vexadict, QStringLiteral("--version")} << version
                               << QStringList()
                               << QStringLiteral("vexadict " VEXADICT_VERSION "\n");
    QTest::newRow("-v") << QStringList{vexadict, QStringLiteral("-v")} << version << QStringList()
                        << QStringLiteral("vexadict " VEXADICT_VERSION "\n");
    // A rejected option drops the path after it as well.
    QTest::newRow("unknown option")
        << QStringList{vexadict, QStringLiteral("--frobnicate"), QStringLiteral("a.png")} << fail
        << QStringList() << QStringLiteral("frobnicate");
}

void TestCommandLine::request()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, request);
    QFETCH(QStringList, paths);
    QFETCH(QString, textPart);
    const CommandLine commandLine = parseCommandLine(arguments);
    QCOMPARE(int(commandLine.request), request);
    QCOMPARE(commandLine.paths, paths);
    // contains() is true for an empty part whatever the text, so this case needs its own check.
    if (textPart.isEmpty())
        QVERIFY(commandLine.text.isEmpty());
    else
        QVERIFY2(commandLine.text.contains(textPart), qPrintable(commandLine.text));
}

void TestCommandLine::helpNamesOptionsAndEnvironment()
{
    const QString text
        = parseCommandLine({QStringLiteral("vexadict"), QStringLiteral("--help")}).text;
    for (const char *part : {"--help", "--version", "[path...]", "HALCONROOT", "HALCONARCH"})
        QVERIFY2(text.contains(QLatin1String(part)), part);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
