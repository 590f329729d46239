/*
 * Runs the desktop's command line tools on the resource files and loads the icons as images.
 * initTestCase prepares what the suffix test needs: a private MIME database below dataDir,
 * selected through the XDG variables, and menuEntryTypes, read from the menu entry. The variables
 * have to be set before the first MIME lookup of this process. The other tests read the resources
 * directly and need neither.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The files that make the installed program known to the desktop: the menu entry, the
// program's own MIME types and the icons. Checked with the desktop's own tools.
class TestDesktopIntegration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void desktopFileIsValid();
    void xmlFilesAreWellFormed_data();
    void xmlFilesAreWellFormed();
    void everySuffixHasATypeOfTheMenuEntry_data();
    void everySuffixHasATypeOfTheMenuEntry();
    void iconsHaveTheirSizes_data();
    void iconsHaveTheirSizes();

private:
    struct ToolRun
    {
        // Stays at -1 when a tool is missing, crashes or takes too long, so a comparison with 0
        // fails in these cases too.
        int exitCode = -1;
        QString output;
    };
    static ToolRun runTool(const QString &program, const QStringList &arguments);
    static QString resource(const QString &relative)
    {
        return QDir(QStringLiteral(VEXADICT_RESOURCES_DIR)).filePath(relative);
    }

    QTemporaryDir dataDir;
    QStringList menuEntryTypes;
};

TestDesktopIntegration::ToolRun TestDesktopIntegration::runTool(
    const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Warnings on the error channel land in the output as well; the tests rely on this when they
    // demand empty output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    // Also false when the program could not be started. A process still running after the 60
    // seconds is killed when the QProcess is destroyed.
    if (!process.waitForFinished(60000))
        return run;
    // The exit code means something only after a normal exit, so a crash is turned into -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return run;
}

void TestDesktopIntegration::initTestCase()
{
    // The program's types, compiled by the database's own tool into a data folder that this
    // process's MIME database reads before the system's.
    QVERIFY(dataDir.isValid());
    // The tool is given the mime folder, reads the sources from packages below it and writes the
    // compiled database beside them.
    const QString packages = dataDir.filePath(QStringLiteral("mime/packages"));
    QVERIFY(QDir().mkpath(packages));
    QVERIFY(QFile::copy(resource(QStringLiteral("desktop/vexadict-mime.xml")),
        packages + QStringLiteral("/vexadict.xml")));
    // The private folder comes first and so takes precedence; /usr/share stays in the list for
    // common types such as those of images.
    qputenv("XDG_DATA_DIRS", (dataDir.path() + QStringLiteral(":/usr/share")).toLocal8Bit());
    // Points to a folder that is not created, so types installed for the current user cannot
    // influence the result.
    qputenv("XDG_DATA_HOME", dataDir.filePath(QStringLiteral("home")).toLocal8Bit());
    const ToolRun update = runTool(
        QStringLiteral("update-mime-database"), {dataDir.filePath(QStringLiteral("mime"))});
    // A warning fails the test even if the tool exits with 0.
    QVERIFY2(update.exitCode == 0 && update.output.isEmpty(), qPrintable(update.output));

    // Read by hand: QSettings would take the list separator for the start of a comment.
    QFile entry(resource(QStringLiteral("desktop/vexadict.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    // With the equals sign in the prefix, only this exact key matches. The value "a/b;c/d;" gives
    // two types, because the empty piece after the last semicolon is skipped.
    const QString kKey = QStringLiteral("MimeType=");
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(kKey))
            menuEntryTypes = line.mid(kKey.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    QVERIFY(!menuEntryTypes.isEmpty());
}

void TestDesktopIntegration::desktopFileIsValid()
{
    const ToolRun run = runTool(QStringLiteral("desktop-file-validate"),
        {resource(QStringLiteral("desktop/vexadict.desktop"))});
    QCOMPARE(run.exitCode, 0);
    // Not even a hint.
    QVERIFY2(run.output.isEmpty(), qPrintable(run.output));
}

void TestDesktopIntegration::xmlFilesAreWellFormed_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("MIME types") << QStringLiteral("desktop/vexadict-mime.xml");
    QTest::newRow("scalable icon") << QStringLiteral("icons/vexadict.svg");
}

void TestDesktopIntegration::xmlFilesAreWellFormed()
{
    QFETCH(QString, file);
    const ToolRun run
        = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), resource(file)});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.isEmpty(), qPrintable(run.output));
}

void TestDesktopIntegration::everySuffixHasATypeOfTheMenuEntry_data()
{
    QTest::addColumn<QString>("suffix");
    for (const char *suffix : {"hdict", "json", "hobj", "hdl", "onnx", "om3", "dxf", "off", "ply",
             "obj", "stl", "step", "stp", "pts", "ptx", "xyz", "pcd", "png", "tif", "tiff", "jpg",
             "jpeg", "bmp", "jp2", "ima", "seq"})
        QTest::newRow(suffix) << QString::fromLatin1(suffix);
}

void TestDesktopIntegration::everySuffixHasATypeOfTheMenuEntry()
{
    QFETCH(QString, suffix);
    // Only the name is looked at, so no sample file has to exist. Several types can claim one
    // suffix; it is enough that the menu entry lists one of them.
    const QList<QMimeType> types
        = QMimeDatabase().mimeTypesForFileName(QStringLiteral("sample.") + suffix);
    QStringList names;
    for (const QMimeType &type : types)
        names << type.name();
    bool listed = false;
    for (const QString &name : names)
        listed = listed || menuEntryTypes.contains(name);
    QVERIFY2(listed, qPrintable(names.join(QLatin1Char(' '))));
}

void TestDesktopIntegration::iconsHaveTheirSizes_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void TestDesktopIntegration::iconsHaveTheirSizes()
{
    QFETCH(int, size);
    // One arg() call fills both places of %1, so 16 gives the folder 16x16. A file that fails to
    // load leaves a null image, which the size check stops before any pixel is read.
    const QImage icon(resource(QStringLiteral("icons/hicolor/%1x%1/vexadict.png").arg(size)));
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    // A transparent corner (scaling leaves a trace of coverage), the icon's blue in the
    // middle of its left edge.
    QVERIFY(qAlpha(icon.pixel(0, 0)) < 8);
    // The point scales with the icon through integer division: size 16 reads pixel (3, 8), size
    // 256 reads (33, 128).
    const QColor edge = icon.pixelColor(size / 8 + 1, size / 2);
    QVERIFY2(edge.blue() > edge.red() + 40, qPrintable(edge.name()));
}

QTEST_GUILESS_MAIN(TestDesktopIntegration)
#include "tst_desktopintegration.moc"
