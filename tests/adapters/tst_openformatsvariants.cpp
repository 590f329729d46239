#include "HalconAdapterClient.h"
#include "OpenFormatsTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

// The variants of each file format that third-party test suites hold, read through the
// open-format adapter: each must read as an independent reference reader reads it, or be
// refused with a reason that names it.
class TestOpenFormatsVariants : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void jsonSyntaxErrors_data();
    void jsonSyntaxErrors();
    void jsonValues_data();
    void jsonValues();

private:
    QTemporaryDir dir;
    std::unique_ptr<HalconAdapterClient> client;
};

void TestOpenFormatsVariants::initTestCase()
{
    QVERIFY(dir.isValid());
    client = std::make_unique<HalconAdapterClient>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QVERIFY(client->isLoaded());
}

void TestOpenFormatsVariants::jsonSyntaxErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    QTest::newRow("newline in a string") << QByteArray("{\"a\": \"x\ny\"}") << 1 << 9;
    QTest::newRow("tab in a string") << QByteArray("{\"a\": \"x\ty\"}") << 1 << 9;
    QTest::newRow("control character in a key") << QByteArray("{\n\"k\x01\": 1}") << 2 << 3;
    QTest::newRow("zero byte in a string") << QByteArray("{\"a\":\n \"b\0\"}", 12) << 2 << 4;
    QTest::newRow("unterminated string") << QByteArray("{\"a\": \"xy") << 1 << 7;
    QTest::newRow("unterminated key") << QByteArray("{\n  \"ab") << 2 << 3;
    QTest::newRow("unterminated escape") << QByteArray("{\"a\": \"x\\") << 1 << 7;
    QTest::newRow("deep unclosed nesting")
        << QByteArray(5000, '[').prepend("{\"a\":\n") << 2 << 5001;
    QTest::newRow("unclosed object") << QByteArray("{\"a\": [1, 2]") << 1 << 13;
    QTest::newRow("missing value") << QByteArray("{\"a\": 1,\n  \"b\": }") << 2 << 8;
    QTest::newRow("trailing comma") << QByteArray("{\"a\": 1,}") << 1 << 9;
    QTest::newRow("trailing comma in an array") << QByteArray("{\"a\": [1,\n]}") << 2 << 1;
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << 1 << 6;
    QTest::newRow("missing comma") << QByteArray("{\"a\": [1\n  2]}") << 2 << 3;
    QTest::newRow("unknown escape") << QByteArray("{\"a\": \"\\x\"}") << 1 << 9;
    QTest::newRow("short unicode escape") << QByteArray("{\"a\": \"\\u12G4\"}") << 1 << 12;
    QTest::newRow("leading zero") << QByteArray("{\"a\": 01}") << 1 << 8;
    QTest::newRow("fraction without digits") << QByteArray("{\"a\": 1.}") << 1 << 9;
    QTest::newRow("exponent without digits") << QByteArray("{\"a\": 1e+}") << 1 << 10;
    QTest::newRow("single quotes") << QByteArray("{'a': 1}") << 1 << 2;
    QTest::newRow("misspelt literal") << QByteArray("{\"a\": tru}") << 1 << 10;
    QTest::newRow("zero byte after a value") << QByteArray("{\"a\": 1\0}", 9) << 1 << 8;
    QTest::newRow("trailing content") << QByteArray("{\"a\": 1}\n x") << 2 << 2;
}

void TestOpenFormatsVariants::jsonSyntaxErrors()
{
    QFETCH(QByteArray, json);
    QFETCH(int, line);
    QFETCH(int, column);
    const QString path = writeFile(QDir(dir.path()), QStringLiteral("bad.json"), json);
    QString error;
    QVERIFY(!client->parseFile(path, &error));
    const QString where = QStringLiteral("at line %1, column %2:").arg(line).arg(column);
    QVERIFY2(error.startsWith(QLatin1String("Invalid JSON ")) && error.contains(where),
        qPrintable(error));
}

void TestOpenFormatsVariants::jsonValues_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key"); // of the one top-level entry
    QTest::addColumn<QString>("typeLabel");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("fullText");

    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"a\": 1}") << "a"
                                     << "integer" << QVariantList{qint64(1)} << "[1]";
    // The contract's texts end at a zero: it shows as the escape that wrote it.
    QTest::newRow("zero in a key and a value")
        << QByteArray(R"({"a\u0000b": "c\u0000d"})") << R"(a\u0000b)"
        << "string" << QVariantList{QStringLiteral(R"(c\u0000d)")} << R"([c\u0000d])";
    QTest::newRow("just below the int64 range")
        << QByteArray(R"({"n": -9223372036854775809})") << "n"
        << "real" << QVariantList{-9223372036854775808.0} << "[-9223372036854776000]";
    QTest::newRow("the most negative int64")
        << QByteArray(R"({"n": -9223372036854775808})") << "n"
        << "integer" << QVariantList{std::numeric_limits<qint64>::min()}
        << "[-9223372036854775808]";
    QTest::newRow("just above the uint64 range")
        << QByteArray(R"({"n": 18446744073709551616})") << "n"
        << "real" << QVariantList{18446744073709551616.0} << "[18446744073709552000]";
    QTest::newRow("far beyond both ends in a tuple")
        << QByteArray(R"({"t": [-100000000000000000000000, 7, 1e2, 100000000000000000000000]})")
        << "t"
        << "tuple[4]" << QVariantList{-1e23, qint64(7), 100.0, 1e23} << "[-1e+23, 7, 100, 1e+23]";
    QTest::newRow("a huge integer inside a string stays text")
        << QByteArray(
               R"({"s": "-99999999999999999999 \" 99999999999999999999", "n": -99999999999999999999})")
        << "s"
        << "string"
        << QVariantList{QStringLiteral(R"(-99999999999999999999 " 99999999999999999999)")}
        << R"([-99999999999999999999 " 99999999999999999999])";
}

void TestOpenFormatsVariants::jsonValues()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    const QString path = writeFile(QDir(dir.path()), QStringLiteral("values.json"), json);
    JsonImportOptions options;
    options.overrideDefaults = true;
    options.convertJsonArraysTo = QStringLiteral("tuple");
    QString error;
    const std::shared_ptr<DictNode> root = client->parseFileWithOptions(path, options, &error);
    QVERIFY2(root && !root->children.empty(), qPrintable(error));
    const DictNode *node = root->children.front().get();
    QCOMPARE(node->label, key);
    QCOMPARE(node->path.value(0).key, key);
    QTEST(node->typeLabel, "typeLabel");
    QTEST(node->values, "values");
    QTEST(client->fullValueText(node->handle), "fullText");
}

QTEST_GUILESS_MAIN(TestOpenFormatsVariants)
#include "tst_openformatsvariants.moc"
