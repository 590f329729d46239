/*
 * Checks the helpers that build and filter file names for a save dialog, on strings alone and
 * without touching the disk. Each test is a pair: a _data function fills a table of named rows,
 * and Qt Test runs the function of the same base name once per row. That function fetches the
 * columns by name, makes a single call and compares the result, so a new case needs just a new
 * row. Column names and types must match in both halves of a pair.
 */
#include "SaveFileNames.h"

#include <QtTest>

class TestSaveFileNames : public QObject
{
    Q_OBJECT

private slots:
    void filterSuffix_data();
    void filterSuffix();
    void madeName_data();
    void madeName();
    void filterRestriction_data();
    void filterRestriction();
};

void TestSaveFileNames::filterSuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    const QString png = QStringLiteral("PNG Image (*.png)");
    QTest::newRow("no suffix") << "/d/export1" << png << "/d/export1.png";
    // An entry with several patterns gives its first one, so "*.tif *.tiff" turns /d/a into
    // /d/a.tif.
    QTest::newRow("first pattern of the entry") << "/d/a"
                                                << "TIFF Image (*.tif *.tiff)"
                                                << "/d/a.tif";
    QTest::newRow("whole filter: its first entry") << "/d/a"
                                                   << "JPEG Image (*.jpg);;PNG Image (*.png)"
                                                   << "/d/a.jpg";
    QTest::newRow("own suffix kept") << "/d/a.bmp" << png << "/d/a.bmp";
    QTest::newRow("other suffix kept") << "/d/a.tar.gz" << png << "/d/a.tar.gz";
    // The suffix is looked for in the last path component, so the dot in d.x does not count and
    // .png is still added.
    QTest::newRow("dot in the folder only") << "/d.x/a" << png << "/d.x/a.png";
    QTest::newRow("leading dot is no suffix") << "/d/.hidden" << png << "/d/.hidden.png";
    // A bare * holds no suffix to add, so the path must come back unchanged.
    QTest::newRow("filter without pattern") << "/d/a"
                                            << "All files (*)"
                                            << "/d/a";
    // An empty path stays empty and must not turn into ".png".
    QTest::newRow("no name") << "" << png << "";
}

void TestSaveFileNames::filterSuffix()
{
    QFETCH(QString, path);
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(nameWithFilterSuffix(path, filter), expected);
}

void TestSaveFileNames::madeName_data()
{
    QTest::addColumn<QString>("openFile");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file and node") << "/data/run 7.hdict"
                                   << "image"
                                   << ".png"
                                   << "/data/run 7_image.png";
    QTest::newRow("no node") << "/data/plate.hobj"
                             << ""
                             << ".hobj"
                             << "/data/plate.hobj";
    // Just .json is dropped from a.b.json; the base a.b keeps its inner dot and becomes a.b_x.tif.
    QTest::newRow("last suffix only dropped") << "/data/a.b.json"
                                              << "x"
                                              << ".tif"
                                              << "/data/a.b_x.tif";
    // A run of unfit characters becomes a single underscore: in the label, the colon, space and
    // quote after "ey" give one, and the closing > leaves the last one before .png.
    QTest::newRow("unfit characters") << "/data/a.json"
                                      << "k/ey: \"1\"\t<2>"
                                      << ".png"
                                      << "/data/a_k_ey_1_2_.png";
}

void TestSaveFileNames::madeName()
{
    QFETCH(QString, openFile);
    QFETCH(QString, label);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    QCOMPARE(madeSaveName(openFile, label, suffix), expected);
}

void TestSaveFileNames::filterRestriction_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("suffixes");
    QTest::addColumn<QString>("expected");
    const QString image = QStringLiteral("HALCON Object (*.hobj);;TIFF Image (*.tiff);;PNG Image "
                                         "(*.png);;JPEG Image (*.jpg);;BMP Image (*.bmp)");
    // An empty suffix list means no restriction, not that nothing can be written.
    QTest::newRow("all writers") << image << QStringList() << image;
    QTest::newRow("open formats")
        << image << QStringList{"tif", "tiff", "png", "jpg", "jpeg", "bmp"}
        << "TIFF Image (*.tiff);;PNG Image (*.png);;JPEG Image (*.jpg);;BMP Image (*.bmp)";
    // When no entry matches, the filter comes back whole, so the result is not empty.
    QTest::newRow("nothing writable keeps the filter")
        << "HALCON Object (*.hobj)" << QStringList{"png"} << "HALCON Object (*.hobj)";
    // One matching pattern keeps the entry, and its text is not cut down to that pattern.
    QTest::newRow("any pattern of an entry")
        << "TIFF Image (*.tif *.tiff)" << QStringList{"tiff"} << "TIFF Image (*.tif *.tiff)";
}

void TestSaveFileNames::filterRestriction()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, suffixes);
    QFETCH(QString, expected);
    QCOMPARE(filterForSuffixes(filter, suffixes), expected);
}

QTEST_GUILESS_MAIN(TestSaveFileNames)
#include "tst_savefilenames.moc"
