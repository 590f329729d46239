/*
 * Drives the real program as a child process and compares its exit code and printed lines with
 * what each situation calls for. init lays out a new program folder, makeHalconRoot and
 * makeInstalledTree add library trees to it, screenPlatform describes a screen, and run turns all
 * this into the child's environment and collects the result. These share the temporary folder in
 * dir, so init has to come first. The tests of command line options start the process themselves,
 * because they need another platform or the error channel, which run does not offer.
 */
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Starts copies of the built executable in a folder of their own, so that the adapters
// folder beside them is whatever each case lays out, with the probe library preloaded.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no case sees
    // files or settings left by another.
    void init();
    void missingInstallationShowsMessageAndExits();
    void loaderErrorOfLibhalconStopsBeforeLibhalconcpp();
    void missingLibhalconcppIsReported();
    void standinOpensWindowAndFirstArgument_data();
    void standinOpensWindowAndFirstArgument();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void unknownOptionIsReportedOnTerminal();
    void installedLayoutFindsAdaptersAndNamesStandin();
    void closingWhileLoadingEndsTheProgram();
    void firstStartFitsTheScreen_data();
    void firstStartFitsTheScreen();

private:
    // One finished start: the exit code and the non-empty lines of standard output. The exit code
    // stays at -1 if the program did not finish in time.
    struct Run
    {
        int exitCode = -1;
        QStringList lines;
    };
    // An empty halconRoot leaves HALCONROOT unset. The variables in extra are applied last and
    // override those set here.
    Run run(const QStringList &arguments, const QString &halconRoot,
        const QProcessEnvironment &extra = QProcessEnvironment());
    QString makeHalconRoot(bool realLibhalcon, bool haveLibhalconcpp);
    QString makeInstalledTree();
    // The offscreen platform with one screen of this size.
    QString screenPlatform(const QSize &screen);

    // Held by pointer so that init can replace it; the assignment deletes the previous folder with
    // its contents.
    std::unique_ptr<QTemporaryDir> dir;
    // The value for QT_QPA_PLATFORM. init chooses a large screen; a test may put another one here
    // before it calls run.
    QString platform;
};

void TestStartup::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    const QDir program(dir->filePath(QStringLiteral("program")));
    QVERIFY(QDir().mkpath(program.filePath(QStringLiteral("adapters/standin"))));
    // QFile::copy takes over the permissions, so the copy can be executed.
    QVERIFY(QFile::copy(
        QStringLiteral(VEXADICT_EXECUTABLE), program.filePath(QStringLiteral("vexadict"))));
    // The word in this file is what the messages list as the supported version.
    QFile version(program.filePath(QStringLiteral("adapters/standin/version.txt")));
    QVERIFY(version.open(QIODevice::WriteOnly));
    version.write("standin\n");
    version.close();
    // Not a loadable library: the window must open anyway, with an unloaded client.
    QFile adapter(program.filePath(QStringLiteral("adapters/standin/libvexadict_adapter_none.so")));
    QVERIFY(adapter.open(QIODevice::WriteOnly));
    // A screen with room for the window's preferred size.
    platform = screenPlatform(QSize(1920, 1200));
}

QString TestStartup::screenPlatform(const QSize &screen)
{
    // The size is part of the name, so descriptions of different screens can lie side by side in
    // one folder: init writes screen-1920x1200.json, and a test may add its own.
    const QString path = dir->filePath(
        QStringLiteral("screen-%1x%2.json").arg(screen.width()).arg(screen.height()));
    QFile config(path);
    if (!config.open(QIODevice::WriteOnly))
        return QString();
    // With a device pixel ratio of 1, window sizes reported by the probe are in the same unit as
    // the width and height given here.
    config.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, )"
                                R"("height": %2, "logicalDpi": 96, "dpr": 1}]})")
                     .arg(screen.width())
                     .arg(screen.height())
                     .toUtf8());
    return QStringLiteral("offscreen:configfile=") + path;
}

// Builds a HALCON folder in one of three states used by the tests: both libraries usable,
// libhalcon.so broken, or libhalconcpp.so missing. Returns the path to pass to run as HALCONROOT.
QString TestStartup::makeHalconRoot(bool realLibhalcon, bool haveLibhalconcpp)
{
    const QDir root(dir->filePath(QStringLiteral("halcon")));
    const QString libDir = root.filePath(QStringLiteral("lib/x64-linux"));
    QDir().mkpath(libDir);
    const QDir standin(QStringLiteral(VEXADICT_STANDIN_LIBRARY_DIR));
    const QString libhalcon = QDir(libDir).filePath(QStringLiteral("libhalcon.so"));
    if (realLibhalcon) {
        QFile::copy(standin.filePath(QStringLiteral("libhalcon.so")), libhalcon);
    } else {
        // The file exists but holds plain text, so the failure comes from the loader and not from
        // a search for the file.
        QFile broken(libhalcon);
        broken.open(QIODevice::WriteOnly);
        broken.write("this is not a shared library");
    }
    if (haveLibhalconcpp)
        QFile::copy(standin.filePath(QStringLiteral("libhalconcpp.so")),
            QDir(libDir).filePath(QStringLiteral("libhalconcpp.so")));
    QFile version(root.filePath(QStringLiteral("version.txt")));
    version.open(QIODevice::WriteOnly);
    // The same word as in adapters/standin/version.txt, so this installation matches the adapter
    // folder that init lays out.
    version.write("standin");
    return root.path();
}

TestStartup::Run TestStartup::run(
    const QStringList &arguments, const QString &halconRoot, const QProcessEnvironment &extra)
{
    QProcess process;
    // Starts from the caller's environment, so that settings such as library paths still reach the
    // child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VEXADICT_PROBE_LIBRARY));
    // Keeps the settings of the person running the tests out of the child. As the folder is new
    // for each case, the program also finds no stored window size.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir->filePath(QStringLiteral("config")));
    // Removed first, so that a value from the developer's shell cannot turn a test without an
    // installation into one with it.
    environment.remove(QStringLiteral("HALCONROOT"));
    if (!halconRoot.isEmpty())
        environment.insert(QStringLiteral("HALCONROOT"), halconRoot);
    environment.insert(QStringLiteral("HALCONARCH"), QStringLiteral("x64-linux"));
    for (const QString &name : extra.keys())
        environment.insert(name, extra.value(name));
    process.setProcessEnvironment(environment);
    process.start(dir->filePath(QStringLiteral("program/vexadict")), arguments);
    Run result;
    // False after 60 seconds or if the program could not be started. The caller then gets -1 and
    // no lines, which its comparisons reject; a child still running is killed along with the
    // QProcess.
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitCode();
    // The probe ends each report with a newline. Skipping empty parts drops the piece after the
    // last one, so the number of lines equals the number of reports.
    result.lines = QString::fromUtf8(process.readAllStandardOutput())
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

void TestStartup::missingInstallationShowsMessageAndExits()
{
    const Run result = run({}, QString());
    QCOMPARE(result.exitCode, 1);
    // One line means one message box, with no second box and no window after it.
    QCOMPARE(result.lines.size(), 1);
    // The fields are the kind of report, the icon's number, the title and the text. value() gives
    // an empty string for a missing field, so a short line fails a comparison instead of stopping
    // the test program.
    const QStringList box = result.lines.first().split(QLatin1Char('\t'));
    QCOMPARE(box.value(0), QStringLiteral("box"));
    QCOMPARE(box.value(1).toInt(), int(QMessageBox::Critical));
    QCOMPARE(box.value(2), QStringLiteral("vexadict"));
    // The comparison ends where the link begins, so the address can change without touching this
    // test.
    QVERIFY(box.value(3).startsWith(QStringLiteral(
        "vexadict did not find a supported installation of HALCON on this machine.<br><br>"
        "Supported versions: standin.<br><br>For assistance, visit <a href=")));
}

void TestStartup::loaderErrorOfLibhalconStopsBeforeLibhalconcpp()
{
    const QString root = makeHalconRoot(false, false);
    const Run result = run({}, root);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.lines.size(), 1);
    const QStringList box = result.lines.first().split(QLatin1Char('\t'));
    QCOMPARE(box.value(0), QStringLiteral("box"));
    QCOMPARE(box.value(2), QStringLiteral("vexadict"));
    const QString text = box.value(3);
    // The probe prints a line break as a backslash and an n to keep a report on one line, so the
    // expected text has the same two characters.
    const QString prefix
        = QStringLiteral("Failed to load HALCON's own shared libraries from:\\n%1\\n\\n")
              .arg(QDir(root).filePath(QStringLiteral("lib/x64-linux")));
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    // The detail is libhalcon.so's loader error; libhalconcpp.so, missing here, was not tried.
    QVERIFY2(text.contains(QStringLiteral("libhalcon.so")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("libhalconcpp")), qPrintable(text));
}

void TestStartup::missingLibhalconcppIsReported()
{
    // libhalcon.so is usable here, so loading gets as far as the second library, and the message
    // has to name that one.
    const Run result = run({}, makeHalconRoot(true, false));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.lines.size(), 1);
    QVERIFY2(result.lines.first().contains(QStringLiteral("libhalconcpp.so")),
        qPrintable(result.lines.first()));
}

void TestStartup::standinOpensWindowAndFirstArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("title");
    QTest::newRow("no argument") << QStringList() << QStringLiteral("vexadict");
    // Both files are created by the test, so the second is not passed over merely because it is
    // missing.
    QTest::newRow("only the first argument is opened") << QStringList{QStringLiteral("first.json"),
        QStringLiteral("second.json")} << QStringLiteral("first.json — vexadict");
}

void TestStartup::standinOpensWindowAndFirstArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    QStringList absolute;
    for (const QString &name : arguments) {
        QFile file(dir->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
        absolute << file.fileName();
    }
    const Run result = run(absolute, makeHalconRoot(true, true));
    QCOMPARE(result.exitCode, 0);
    // Comparing the whole list also rules out a message box before the window. The 1920x1200
    // screen from init leaves the window at its preferred 1280x800.
    QCOMPARE(result.lines, QStringList{QStringLiteral("window\t%1\t1280x800").arg(title)});
}

void TestStartup::closingWhileLoadingEndsTheProgram()
{
    // A real adapter and a file that takes a while to load: two million values.
    const QDir adapters(dir->filePath(QStringLiteral("program/adapters/standin")));
    // Removed so that the adapter copied next is the only one in the folder.
    QVERIFY(QFile::remove(adapters.filePath(QStringLiteral("libvexadict_adapter_none.so"))));
    QVERIFY(QFile::copy(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER),
        adapters.filePath(QStringLiteral("libvexadict_adapter_openformats.so"))));
    QFile file(dir->filePath(QStringLiteral("large.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray records = "{\"records\": [";
    // The 400,000 records are objects with four members each. The comma goes in front of all but
    // the first, which keeps the array valid JSON.
    for (int i = 0; i < 400000; ++i)
        records += QByteArray(i ? "," : "") + "{\"id\":" + QByteArray::number(i)
            + ",\"x\":1.5,\"y\":2.5,\"ok\":true}";
    records += "]}";
    // A short write would leave a cut-off file, which could end the loading early and spoil the
    // timing this test depends on.
    QVERIFY(file.write(records) == records.size());
    file.close();

    // Holds only the one addition; run lays it over the environment it builds.
    QProcessEnvironment closing;
    closing.insert(QStringLiteral("VEXADICT_PROBE_CLOSE_WHILE_LOADING"), QStringLiteral("1"));
    const Run result = run({file.fileName()}, makeHalconRoot(true, true), closing);
    // A "window" line here would mean that loading was over before the probe looked. The probe
    // does not quit the application after closing the window, so the exit code of 0 shows that the
    // program ended by itself.
    QCOMPARE(result.lines, QStringList{QStringLiteral("closed while loading")});
    QCOMPARE(result.exitCode, 0);
}

void TestStartup::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("outputPart");
    QTest::newRow("--help") << QStringLiteral("--help") << QStringLiteral("[path...]");
    QTest::newRow("--version") << QStringLiteral("--version")
                               << QStringLiteral("vexadict " VEXADICT_VERSION_TEXT "\n");
}

void TestStartup::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, outputPart);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A platform that needs a display, and none: an application object would abort here.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Without an installation, the exit code of 0 shows that these options do not depend on
    // finding HALCON.
    environment.remove(QStringLiteral("HALCONROOT"));
    process.setProcessEnvironment(environment);
    process.start(dir->filePath(QStringLiteral("program/vexadict")), {option});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    QVERIFY2(output.contains(outputPart), qPrintable(output));
    // The option must not be taken for the name of a file to open.
    QVERIFY2(!output.contains(QStringLiteral("File not found")), qPrintable(output));
}

void TestStartup::unknownOptionIsReportedOnTerminal()
{
    // Started without run because the message is expected on standard error, which run does not
    // return.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VEXADICT_PROBE_LIBRARY));
    process.setProcessEnvironment(environment);
    process.start(
        dir->filePath(QStringLiteral("program/vexadict")), {QStringLiteral("--frobnicate")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    // No window and no box: the probe reports nothing.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("frobnicate")), qPrintable(errors));
}

// An installed tree: bin/vexadict, the adapters and the stand-in under lib/vexadict.
QString TestStartup::makeInstalledTree()
{
    const QDir prefix(dir->filePath(QStringLiteral("prefix")));
    QDir().mkpath(prefix.filePath(QStringLiteral("bin")));
    QFile::copy(
        QStringLiteral(VEXADICT_EXECUTABLE), prefix.filePath(QStringLiteral("bin/vexadict")));
    // Moves the adapter folder instead of copying it, so nothing is left beside program/vexadict
    // that could be found by mistake. The target's parent folder must exist already; the calling
    // test creates it.
    QDir(dir->filePath(QStringLiteral("program/adapters")))
        .rename(QStringLiteral("standin"),
            prefix.filePath(QStringLiteral("lib/vexadict/adapters/standin")));
    const QString standin = prefix.filePath(QStringLiteral("lib/vexadict/halcon-standin"));
    QDir().mkpath(standin + QStringLiteral("/lib/x64-linux"));
    for (const QString &name : {QStringLiteral("libhalcon.so"), QStringLiteral("libhalconcpp.so")})
        QFile::copy(QDir(QStringLiteral(VEXADICT_STANDIN_LIBRARY_DIR)).filePath(name),
            standin + QStringLiteral("/lib/x64-linux/") + name);
    QFile version(standin + QStringLiteral("/version.txt"));
    version.open(QIODevice::WriteOnly);
    version.write("standin\n");
    return standin;
}

void TestStartup::installedLayoutFindsAdaptersAndNamesStandin()
{
    // Has to come before makeInstalledTree, whose move of the adapters needs this folder.
    QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("prefix/lib/vexadict/adapters"))));
    const QString standin = makeInstalledTree();
    QVERIFY(QFileInfo::exists(standin + QStringLiteral("/lib/x64-linux/libhalconcpp.so")));
    const QString executable = dir->filePath(QStringLiteral("prefix/bin/vexadict"));
    // run starts program/vexadict, so the copy there gives way to a link to the installed
    // executable. The adapters can then be found only by following the link to its target.
    QFile::remove(dir->filePath(QStringLiteral("program/vexadict")));
    QFile::link(executable, dir->filePath(QStringLiteral("program/vexadict")));

    const Run missing = run({}, QString());
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.lines.size(), 1);
    const QString text = missing.lines.first();
    // The adapters under lib/vexadict are the supported ones.
    QVERIFY2(text.contains(QStringLiteral("Supported versions: standin.")), qPrintable(text));
    // The box shows rich text, so the line break in the hint arrives as a tag. The architecture is
    // the one that run sets.
    QVERIFY2(text.contains(QStringLiteral("HALCONROOT: (not set)<br>HALCONARCH: x64-linux")),
        qPrintable(text));
    QVERIFY2(
        text.contains(QStringLiteral("HALCONROOT=%1 HALCONARCH=x64-linux vexadict").arg(standin)),
        qPrintable(text));

    // Follows the advice of the message just checked: with the root it names, the same program
    // must open its window.
    const Run started = run({}, standin);
    QCOMPARE(started.exitCode, 0);
    QCOMPARE(started.lines, QStringList{QStringLiteral("window\tvexadict\t1280x800")});
}

void TestStartup::firstStartFitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("size");
    // The expected sizes are, in each direction, the smaller of the preferred 1280x800 and nine
    // tenths of the screen, rounded down. 1366x768 gives 1229x691; 1280x1024 gives 1152 across,
    // while nine tenths of its height, 921, exceeds 800, so 800 stays.
    QTest::newRow("1366 x 768 leaves room for the frame and the panels")
        << QSize(1366, 768) << QStringLiteral("1229x691");
    QTest::newRow("1280 x 1024 is narrower than the preferred width")
        << QSize(1280, 1024) << QStringLiteral("1152x800");
    QTest::newRow("room for the preferred size") << QSize(2560, 1440) << QStringLiteral("1280x800");
}

void TestStartup::firstStartFitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QString, size);
    // Replaces the large screen set by init, and must happen before run, which reads it for the
    // child's environment.
    platform = screenPlatform(screen);
    const Run result = run({}, makeHalconRoot(true, true));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines, QStringList{QStringLiteral("window\tvexadict\t%1").arg(size)});
}

// The test process itself opens no window and so needs no display; QMessageBox is used only for
// the number of its icon.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
