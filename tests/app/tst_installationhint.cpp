#include "InstallationHint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestInstallationHint : public QObject
{
    Q_OBJECT

private slots:
    void standinRoot_data();
    void standinRoot();
    void hintNamesVariablesAndStandin();
    void hintWithoutStandinOnlyExplains();
};

namespace {

// An empty libhalcon.so is enough, since these tests look for the file and load nothing. A failed
// QVERIFY in here leaves only this helper; the calling test is marked as failed but runs on.
void makeStandin(const QString &root)
{
    QVERIFY(QDir().mkpath(root + QStringLiteral("/lib/x64-linux")));
    QFile library(root + QStringLiteral("/lib/x64-linux/libhalcon.so"));
    QVERIFY(library.open(QIODevice::WriteOnly));
}

} // namespace

void TestInstallationHint::standinRoot_data()
{
    QTest::addColumn<QString>("standinBelow");
    QTest::addColumn<QString>("expected");
    QTest::newRow("installed tree") << QStringLiteral("lib/vexadict/halcon-standin")
                                    << QStringLiteral("lib/vexadict/halcon-standin");
    QTest::newRow("build tree") << QStringLiteral("halcon-standin")
                                << QStringLiteral("halcon-standin");
    QTest::newRow("elsewhere") << QStringLiteral("share/halcon-standin") << QString();
}

void TestInstallationHint::standinRoot()
{
    QFETCH(QString, standinBelow);
    QFETCH(QString, expected);
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("bin"))));
    makeStandin(prefix.filePath(standinBelow));
    const QString found = shippedStandinRoot(prefix.filePath(QStringLiteral("bin")));
    // filePath() with an empty name would give the prefix folder itself, hence the separate case
    // for "not found".
    QCOMPARE(found, expected.isEmpty() ? QString() : QDir(prefix.path()).filePath(expected));
}

void TestInstallationHint::hintNamesVariablesAndStandin()
{
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("bin"))));
    const QString standin = prefix.filePath(QStringLiteral("lib/vexadict/halcon-standin"));
    makeStandin(standin);
    const QString hint = installationHint(
        prefix.filePath(QStringLiteral("bin")), QStringLiteral("/opt/halcon"), QString());
    // An empty value is shown as "(not set)", here for the architecture.
    QVERIFY2(hint.startsWith(QStringLiteral("HALCONROOT: /opt/halcon\nHALCONARCH: (not set)\n\n")),
        qPrintable(hint));
    QVERIFY2(
        hint.endsWith(QStringLiteral("\nHALCONROOT=%1 HALCONARCH=x64-linux vexadict").arg(standin)),
        qPrintable(hint));
}

void TestInstallationHint::hintWithoutStandinOnlyExplains()
{
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QString hint = installationHint(prefix.path(), QString(), QStringLiteral("x64-linux"));
    QVERIFY2(hint.startsWith(QStringLiteral("HALCONROOT: (not set)\nHALCONARCH: x64-linux\n\n")),
        qPrintable(hint));
    QVERIFY(hint.contains(QStringLiteral("HALCONROOT must name the folder")));
    QVERIFY(!hint.contains(QStringLiteral("stand-in")));
}

QTEST_GUILESS_MAIN(TestInstallationHint)
#include "tst_installationhint.moc"
