/*
 * Checks how the active HALCON adapter is chosen, by laying out a small installation and an
 * adapters folder on disk and asking AdapterManager for the result. Each data row of the main test
 * says what to create and which environment variables to set; the test builds that layout, calls
 * resolveActiveAdapter() and compares either the adapter path and library folder or the full error
 * text. The rows share the adapters folder beside the test executable, one temporary HALCON root
 * and the process environment, so init() must empty the folders before each row and cleanup() must
 * unset the variables after it.
 */
#include "AdapterManager.h"
#include "VexadictConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An adapter version folder to lay out beside the test executable.
struct VersionFolder
{
    QString name;
    QString versionText; // written as version.txt unless null
    QStringList files; // empty files created in the folder
};

// The parent folders are made first because QFile::open() creates none. QVERIFY returns from the
// function it stands in, so this helper has to return void.
void writeFile(const QString &path, const QByteArray &content = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Built by joining adjacent literals, so VEXADICT_SUPPORT_URL has to be a string literal macro.
const QString kAssistance = QStringLiteral("For assistance, visit " VEXADICT_SUPPORT_URL);

// Expected when the root, the architecture or libhalcon.so is missing. Both values go into one
// arg() call, so a percent sign in the first is not taken for a place marker of the second.
QString notFoundText(const QString &supported)
{
    return QStringLiteral("vexadict did not find a supported installation of HALCON on this "
                          "machine.\n\nSupported versions: %1.\n\n%2")
        .arg(supported, kAssistance);
}

// Expected when HALCON was found but no adapter folder serves its version.
QString unsupportedText(const QString &detected, const QString &supported)
{
    return QStringLiteral("vexadict doesn't support the HALCON installation found on this machine "
                          "(detected version: %1).\n\nSupported versions: %2.\n\n%3")
        .arg(detected, supported, kAssistance);
}

} // namespace

// Needed for the QList<VersionFolder> column of the test data. The macro has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(VersionFolder)

class TestAdapterManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void resolve_data();
    void resolve();
    void nullErrorTextIsAllowed();

private:
    // Asks the application object for its folder, so it gives a path only while that object
    // exists.
    QString adaptersDir() const
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("adapters"));
    }

    // One folder for the whole run, deleted with the test object; init() empties it between rows.
    QTemporaryDir halconRoot;
};

// removeRecursively() deletes the folder itself too, so the HALCON root is made again. The
// adapters folder stays absent until a row creates one.
void TestAdapterManager::init()
{
    QDir(adaptersDir()).removeRecursively();
    QVERIFY(halconRoot.isValid());
    QDir(halconRoot.path()).removeRecursively();
    QDir().mkpath(halconRoot.path());
}

// Without unsetting the variables, a row with setRoot false would still see the root of the row
// before it.
void TestAdapterManager::cleanup()
{
    QDir(adaptersDir()).removeRecursively();
    qunsetenv("HALCONROOT");
    qunsetenv("HALCONARCH");
}

void TestAdapterManager::resolve_data()
{
    QTest::addColumn<bool>("setRoot");
    QTest::addColumn<QString>("arch");
    QTest::addColumn<bool>("haveLibrary");
    QTest::addColumn<QString>("installedVersion"); // null: no version.txt
    QTest::addColumn<QList<VersionFolder>>("folders");
    QTest::addColumn<QString>("expectedAdapter"); // relative to adapters/, empty on failure
    QTest::addColumn<QString>("expectedError");

    const QList<VersionFolder> two = {
        {QStringLiteral("2311"), QStringLiteral("23.11"),
            {QStringLiteral("libvexadict_adapter_2311.so")}},
        {QStringLiteral("2411"), QStringLiteral("24.11"),
            {QStringLiteral("libvexadict_adapter_2411.so")}},
    };
    // The supported versions as the error text lists them, in the order of the folder names.
    const QString twoText = QStringLiteral("23.11, 24.11");

    QTest::newRow("no HALCONROOT")
        << false << "x64-linux" << true << "24.11" << two << "" << notFoundText(twoText);
    QTest::newRow("empty HALCONARCH")
        << true << "" << true << "24.11" << two << "" << notFoundText(twoText);
    QTest::newRow("libhalcon.so missing")
        << true << "x64-linux" << false << "24.11" << two << "" << notFoundText(twoText);
    // No root is set either, so the "not found" text is expected, with a note in place of the
    // empty version list.
    QTest::newRow("no adapters folder")
        << false << "x64-linux" << true << "24.11" << QList<VersionFolder>() << ""
        << notFoundText(QStringLiteral("(none available)"));
    // From here on HALCON itself is found, so failures expect the "unsupported" text. A null
    // version means that no file is written, which differs from the blank file of the next row.
    QTest::newRow("no installed version.txt")
        << true << "x64-linux" << true << QString() << two << ""
        << unsupportedText(QStringLiteral("(could not be determined)"), twoText);
    QTest::newRow("blank installed version.txt")
        << true << "x64-linux" << true << " \n"
        << two << "" << unsupportedText(QStringLiteral("(could not be determined)"), twoText);
    QTest::newRow("unsupported version") << true << "x64-linux" << true << "25.05" << two << ""
                                         << unsupportedText(QStringLiteral("25.05"), twoText);
    QTest::newRow("unsupported, no folders")
        << true << "x64-linux" << true << "24.11" << QList<VersionFolder>() << ""
        << unsupportedText(QStringLiteral("24.11"), QStringLiteral("(none available)"));
    QTest::newRow("match") << true << "x64-linux" << true << "24.11" << two
                           << "2411/libvexadict_adapter_2411.so"
                           << "";
    QTest::newRow("trailing white space on both sides")
        << true << "x64-linux" << true << "24.11\n"
        << QList<VersionFolder>{{QStringLiteral("2411"), QStringLiteral("  24.11 \n"),
               {QStringLiteral("libvexadict_adapter_2411.so")}}}
        << "2411/libvexadict_adapter_2411.so"
        << "";
    // The two names differ only in the case of the first letter, and that must be enough to refuse
    // the adapter.
    QTest::newRow("version compared case-sensitively")
        << true << "x64-linux" << true << "Standin"
        << QList<VersionFolder>{{QStringLiteral("standin"), QStringLiteral("standin"),
               {QStringLiteral("libvexadict_adapter_x.so")}}}
        << "" << unsupportedText(QStringLiteral("Standin"), QStringLiteral("standin"));
    // 2411b is created first and 2411a is still expected, so the order of names decides and not
    // the order of creation.
    QTest::newRow("two matching folders: first by name wins")
        << true << "x64-linux" << true << "24.11"
        << QList<VersionFolder>{{QStringLiteral("2411b"), QStringLiteral("24.11"),
                                    {QStringLiteral("libvexadict_adapter_b.so")}},
               {QStringLiteral("2411a"), QStringLiteral("24.11"),
                   {QStringLiteral("libvexadict_adapter_a.so")}}}
        << "2411a/libvexadict_adapter_a.so"
        << "";
    // 2411a matches the version but holds only a README, so the search goes on to 2411b. Its file
    // name in capitals shows that adapter files are found whatever their case.
    QTest::newRow("matching folder without adapter is skipped")
        << true << "x64-linux" << true << "24.11"
        << QList<VersionFolder>{{QStringLiteral("2411a"), QStringLiteral("24.11"),
                                    {QStringLiteral("README.txt")}},
               {QStringLiteral("2411b"), QStringLiteral("24.11"),
                   {QStringLiteral("LIBVEXADICT_ADAPTER_B.SO")}}}
        << "2411b/LIBVEXADICT_ADAPTER_B.SO"
        << "";
    QTest::newRow("folder without version.txt is skipped; latest listed as is")
        << true << "x64-linux" << true << "24.11"
        << QList<VersionFolder>{{QStringLiteral("2411"), QString(),
                                    {QStringLiteral("libvexadict_adapter_2411.so")}},
               {QStringLiteral("latest"), QStringLiteral("24.11"),
                   {QStringLiteral("libvexadict_adapter_latest.so")}}}
        << "latest/libvexadict_adapter_latest.so"
        << "";
    // Folders without an adapter are still listed as supported: 2411 as 24.11, and latest under
    // its folder name although its version.txt says 99.
    QTest::newRow("only matching folder lacks an adapter")
        << true << "x64-linux" << true << "24.11"
        << QList<VersionFolder>{{QStringLiteral("2411"), QStringLiteral("24.11"), {}},
               {QStringLiteral("latest"), QStringLiteral("99"), {}}}
        << "" << unsupportedText(QStringLiteral("24.11"), QStringLiteral("24.11, latest"));
}

void TestAdapterManager::resolve()
{
    QFETCH(bool, setRoot);
    QFETCH(QString, arch);
    QFETCH(bool, haveLibrary);
    QFETCH(QString, installedVersion);
    QFETCH(QList<VersionFolder>, folders);
    QFETCH(QString, expectedAdapter);
    QFETCH(QString, expectedError);

    const QDir root(halconRoot.path());
    // The library lies under x64-linux whatever arch the row names, so the row with an empty
    // HALCONARCH fails on the variable and not on a missing file.
    if (haveLibrary)
        writeFile(root.filePath(QStringLiteral("lib/x64-linux/libhalcon.so")));
    if (!installedVersion.isNull())
        writeFile(root.filePath(QStringLiteral("version.txt")), installedVersion.toUtf8());
    for (const VersionFolder &folder : folders) {
        const QDir dir(QDir(adaptersDir()).filePath(folder.name));
        // Made explicitly, since a row may describe a folder with neither version.txt nor files.
        QDir().mkpath(dir.path());
        if (!folder.versionText.isNull())
            writeFile(dir.filePath(QStringLiteral("version.txt")), folder.versionText.toUtf8());
        for (const QString &file : folder.files)
            writeFile(dir.filePath(file));
    }
    if (setRoot)
        qputenv("HALCONROOT", root.path().toUtf8());
    qputenv("HALCONARCH", arch.toUtf8());

    // A marker that shows whether the text was touched: a failure must replace it and a success
    // must leave it as it was.
    QString errorText = QStringLiteral("previous text");
    const std::optional<ResolvedAdapter> resolved
        = AdapterManager::resolveActiveAdapter(&errorText);

    // An empty expected path marks a row that must fail.
    if (expectedAdapter.isEmpty()) {
        QVERIFY(!resolved);
        QCOMPARE(errorText, expectedError);
        return;
    }
    QVERIFY(resolved);
    QCOMPARE(resolved->adapterPath, QDir(adaptersDir()).absoluteFilePath(expectedAdapter));
    QCOMPARE(resolved->halconLibraryDir, root.filePath(QStringLiteral("lib/x64-linux")));
    QCOMPARE(errorText, QStringLiteral("previous text"));
}

// Takes a failing path, where an error text would be written, so a missing null check would show
// here.
void TestAdapterManager::nullErrorTextIsAllowed()
{
    qunsetenv("HALCONROOT");
    QVERIFY(!AdapterManager::resolveActiveAdapter(nullptr));
}

// Runs with a QCoreApplication and needs no display; that object also supplies the folder
// adaptersDir() asks for.
QTEST_GUILESS_MAIN(TestAdapterManager)
#include "tst_adaptermanager.moc"
