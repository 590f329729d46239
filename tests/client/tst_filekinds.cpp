// The table of file kinds: what each suffix is parsed with, where the open dialog lists it,
// and the texts built from it.
#include "FileKinds.h"
#include "FixtureControl.h"
#include "HalconAdapterClient.h"
#include "JsonImportOptions.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

// Checks the table that gives a file suffix its parse call, its group in the open dialog and two
// flags, together with the functions that read it. Data rows fix what a lookup must yield, one
// pass over the table looks for duplicates and disagreement with the lookup, and the filter texts
// are compared whole, so their order counts. The last test leaves the table: it runs
// parseFileOfKind() on the fixture adapter and reads from the call record which function was
// reached. Both enums travel through the test data as QVariant, hence the metatypes.
Q_DECLARE_METATYPE(FileParse)
Q_DECLARE_METATYPE(FileDialogGroup)

class TestFileKinds : public QObject
{
    Q_OBJECT

private slots:
    void kindOfSuffix_data();
    void kindOfSuffix();
    void unsupportedSuffix_data();
    void unsupportedSuffix();
    void tableIsConsistent();
    void nameFilters();
    void openDialogFilterText();
    void pathImageSuffix_data();
    void pathImageSuffix();
    void parseDispatch_data();
    void parseDispatch();
};

void TestFileKinds::kindOfSuffix_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<FileParse>("parse");
    QTest::addColumn<FileDialogGroup>("group");
    QTest::addColumn<bool>("objectModel3d");
    QTest::addColumn<bool>("pathImage");
    using G = FileDialogGroup;
    using P = FileParse;
    QTest::newRow("hdict") << "hdict" << P::Dictionary << G::Dictionary << false << false;
    QTest::newRow("json") << "json" << P::Json << G::Json << false << false;
    QTest::newRow("hobj") << "hobj" << P::Object << G::Object << false << true;
    QTest::newRow("hdl") << "hdl" << P::DlModel << G::DlModel << false << false;
    QTest::newRow("onnx") << "onnx" << P::DlModel << G::DlModel << false << false;
    for (const char *suffix :
        {"om3", "dxf", "off", "ply", "obj", "stl", "step", "stp", "pts", "ptx", "xyz", "pcd"}) {
        QTest::newRow(suffix) << suffix << P::ObjectModel3d << G::ObjectModel3d << true << false;
    }
    // Images go through the same parse call as hobj files but have a dialog group of their own, so
    // the group does not follow from the call.
    for (const char *suffix : {"png", "tif", "tiff", "jpg", "jpeg", "bmp", "jp2", "ima"})
        QTest::newRow(suffix) << suffix << P::Object << G::Image << false << true;
    QTest::newRow("seq") << "seq" << P::Object << G::ImageSequence << false << true;
    QTest::newRow("upper case") << "PNG" << P::Object << G::Image << false << true;
    QTest::newRow("mixed case") << "Json" << P::Json << G::Json << false << false;
}

void TestFileKinds::kindOfSuffix()
{
    QFETCH(QString, suffix);
    QFETCH(FileParse, parse);
    QFETCH(FileDialogGroup, group);
    QFETCH(bool, objectModel3d);
    QFETCH(bool, pathImage);
    const FileKind *kind = fileKindForSuffix(suffix);
    QVERIFY(kind);
    // The table holds lower-case suffixes and the lookup ignores case: "PNG" has to find the row
    // that says "png".
    QCOMPARE(QString(kind->suffix), suffix.toLower());
    QCOMPARE(kind->parse, parse);
    QCOMPARE(kind->dialogGroup, group);
    QCOMPARE(kind->objectModel3d, objectModel3d);
    QCOMPARE(kind->pathImage, pathImage);
}

void TestFileKinds::unsupportedSuffix_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("none") << "";
    QTest::newRow("text") << "txt";
    // These two rows catch a comparison by prefix: "hdic" is the start of "hdict", and "jsonl"
    // starts with "json".
    QTest::newRow("prefix of a suffix") << "hdic";
    QTest::newRow("longer than a suffix") << "jsonl";
    QTest::newRow("with the dot") << ".png";
}

void TestFileKinds::unsupportedSuffix()
{
    QFETCH(QString, suffix);
    QVERIFY(!fileKindForSuffix(suffix));
    QVERIFY(!isPathImageSuffix(suffix));
}

void TestFileKinds::tableIsConsistent()
{
    QSet<QString> seen;
    for (const FileKind &kind : fileKinds()) {
        const QString suffix(kind.suffix);
        QVERIFY2(!seen.contains(suffix), qPrintable(suffix));
        seen.insert(suffix);
        QCOMPARE(suffix, suffix.toLower());
        // The 3D flag and the 3D parse call go together.
        QCOMPARE(kind.objectModel3d, kind.parse == FileParse::ObjectModel3d);
        // Compares addresses, not contents: the lookup must return this very row. That holds only
        // if fileKinds() gives access to the stored table instead of a copy, and if no earlier row
        // takes the same suffix.
        QCOMPARE(fileKindForSuffix(suffix), &kind);
    }
}

void TestFileKinds::nameFilters()
{
    // Order counts here, as QStringList compares element by element: a new suffix has to be
    // entered at its place in this list and in the dialog text below.
    const QStringList expected = {"*.hdict", "*.json", "*.hobj", "*.hdl", "*.onnx", "*.om3",
        "*.dxf", "*.off", "*.ply", "*.obj", "*.stl", "*.step", "*.stp", "*.pts", "*.ptx", "*.xyz",
        "*.pcd", "*.png", "*.tif", "*.tiff", "*.jpg", "*.jpeg", "*.bmp", "*.jp2", "*.ima", "*.seq"};
    QCOMPARE(supportedNameFilters(), expected);
}

void TestFileKinds::openDialogFilterText()
{
    // Qt separates the entries of a dialog filter with ";;" and reads the patterns from the
    // parentheses. The first entry joins the patterns of the seven groups after it, in the same
    // order.
    QCOMPARE(openDialogFilter(),
        QStringLiteral("All supported files (*.hdict *.json *.hobj *.hdl *.onnx *.om3 *.dxf *.off "
                       "*.ply *.obj *.stl *.step *.stp *.pts *.ptx *.xyz *.pcd *.png *.tif *.tiff "
                       "*.jpg *.jpeg *.bmp *.jp2 *.ima *.seq);;HALCON Dictionary (*.hdict);;"
                       "JSON (*.json);;HALCON Object (*.hobj);;HALCON Deep Learning Model (*.hdl "
                       "*.onnx);;3D Object Model (*.om3 *.dxf *.off *.ply *.obj *.stl *.step "
                       "*.stp *.pts *.ptx *.xyz *.pcd);;Images (*.png *.tif *.tiff *.jpg *.jpeg "
                       "*.bmp *.jp2 *.ima);;HALCON Image Sequence (*.seq)"));
}

void TestFileKinds::pathImageSuffix_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("pathImage");
    QTest::newRow("image") << "png" << true;
    QTest::newRow("upper-case image") << "TIF" << true;
    QTest::newRow("JPEG 2000") << "jp2" << true;
    QTest::newRow("sequence") << "seq" << true;
    // The flag is wider than the Images group: hobj and seq have groups of their own and still
    // count.
    QTest::newRow("object file") << "hobj" << true;
    QTest::newRow("dictionary") << "hdict" << false;
    QTest::newRow("json") << "json" << false;
    QTest::newRow("3d model") << "ply" << false;
    QTest::newRow("dl model") << "onnx" << false;
}

void TestFileKinds::pathImageSuffix()
{
    QFETCH(QString, suffix);
    QFETCH(bool, pathImage);
    QCOMPARE(isPathImageSuffix(suffix), pathImage);
}

void TestFileKinds::parseDispatch_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("overrideDefaults");
    QTest::addColumn<QString>("function");
    QTest::newRow("dictionary") << "doc.hdict" << false << "vx_reader_parse_file";
    // The options concern JSON, so the override must not turn a dictionary's call into the one
    // with options.
    QTest::newRow("dictionary ignores json options")
        << "doc.hdict" << true << "vx_reader_parse_file";
    QTest::newRow("json with defaults") << "doc.json" << false << "vx_reader_parse_file";
    QTest::newRow("json with options") << "doc.json" << true << "vx_reader_parse_file_with_options";
    QTest::newRow("object file") << "doc.hobj" << false << "vx_reader_parse_object_file";
    QTest::newRow("image") << "doc.PNG" << false << "vx_reader_parse_object_file";
    QTest::newRow("sequence") << "doc.seq" << false << "vx_reader_parse_object_file";
    QTest::newRow("dl model") << "doc.hdl" << false << "vx_reader_parse_dl_model_file";
    QTest::newRow("onnx") << "doc.onnx" << false << "vx_reader_parse_dl_model_file";
    QTest::newRow("3d model") << "doc.ply" << false << "vx_reader_parse_object_model_3d_file";
    QTest::newRow("upper-case 3d model")
        << "doc.STEP" << false << "vx_reader_parse_object_model_3d_file";
    // A suffix without a row is not refused here: it goes to the object call, although
    // fileKindForSuffix() returns null for it.
    QTest::newRow("unknown suffix") << "doc.txt" << false << "vx_reader_parse_object_file";
}

void TestFileKinds::parseDispatch()
{
    QFETCH(QString, fileName);
    QFETCH(bool, overrideDefaults);
    QFETCH(QString, function);
    FixtureControl fixture;
    QVERIFY(fixture.isOpen());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(fileName);
    QJsonObject document;
    document.insert(QStringLiteral("label"), QStringLiteral("root"));
    QVERIFY(FixtureControl::writeFixture(path, document));
    HalconAdapterClient client(FixtureControl::libraryPath());
    QVERIFY(client.isLoaded());
    JsonImportOptions options;
    options.overrideDefaults = overrideDefaults;
    fixture.reset();

    QVERIFY(parseFileOfKind(client, path, options, nullptr));
    // The prefix covers the five functions named in the data, so a second attempt through another
    // one would show as a second call.
    const QStringList calls = fixture.calls(QStringLiteral("vx_reader_parse"));
    QCOMPARE(calls.size(), 1);
    // An entry is the function name followed by its arguments, separated by spaces. Comparing the
    // whole first word keeps vx_reader_parse_file apart from vx_reader_parse_file_with_options.
    QCOMPARE(calls.first().section(QLatin1Char(' '), 0, 0), function);
}

QTEST_GUILESS_MAIN(TestFileKinds)
#include "tst_filekinds.moc"
