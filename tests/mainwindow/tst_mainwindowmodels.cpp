/*
 * Writes eleven small model files into a temporary folder once, then opens that folder in a real
 * window and steps through it with Page Down while one tree row stays chosen. The table in
 * modelFiles drives both halves: its contents become the files, and its names, format texts and
 * first values are what the window must show, so entry i has to be the i-th file listed. The
 * number prefixes of the names keep that order. The folder is written once and shared by both data
 * rows, while each row builds its own window.
 */
#include "MainWindow.h"
#include "NavigableTreeWidget.h"
#include "StepTestFile.h"

#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

// Browses a folder of 3D object models and a deep-learning model through the open-format
// adapter with Page Down, the way a user compares the same entry across files.
class TestMainWindowModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any data row, so the files are complete before a window lists them.
    void initTestCase();
    void pageDownKeepsTheSharedKeyPath_data();
    void pageDownKeepsTheSharedKeyPath();

private:
    QString positionText() const { return window->findChild<QLabel *>("positionLabel")->text(); }
    NavigableTreeWidget *tree() const
    {
        return window->findChild<NavigableTreeWidget *>("treeWidget");
    }

    // Destroyed after the window, since members go in reverse order: the last data row leaves its
    // window open on this folder until the test object itself goes.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

namespace {

// One input file together with what the window must show for it.
struct ModelFile
{
    const char *name;
    QByteArray content;
    const char *format;
    const char *firstX; // start of the Value column of points/x; null for the ONNX model
};

// An unreadable sample gives an empty array, which initTestCase turns into a failure that names
// the file.
QByteArray sampleFile(const char *name)
{
    QFile file(QStringLiteral(VEXADICT_SAMPLES_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One file of each kind, in the folder's natural order.
QList<ModelFile> modelFiles()
{
    // Two counts, the scanner's position and axes, then a 4x4 identity matrix: a pose that moves
    // nothing, so the 5.5 in the point line is still 5.5 when shown.
    const QByteArray ptxHead = "2\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n"
                               "0 0 0 1\n";
    // The first x differs from file to file (1.5, 2.5, up to 9.5, then 0 for STEP), so rows left
    // over from the previous file cannot pass for the new ones. The STEP text has no closing
    // bracket because only the start of the value is compared.
    return {
        {"01_scan.ply",
            "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
            "property float z\nend_header\n1.5 0 0\n2 0 0\n",
            "PLY", "[1.5, 2]"},
        {"02_cloud.pcd",
            "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 2\nHEIGHT 1\n"
            "POINTS 2\nDATA ascii\n2.5 0 0\n3 1 1\n",
            "PCD", "[2.5, 3]"},
        {"03_points.xyz", "3.5 0 0\n4 1 1\n", "XYZ", "[3.5, 4]"},
        {"04_points.pts", "2\n4.5 0 0 10\n5 1 1 20\n", "PTS", "[4.5, 5]"},
        {"05_scan.ptx", ptxHead + "5.5 0 0 0.5\n6 0 0 0.5\n", "PTX", "[5.5, 6]"},
        {"06_mesh.obj", "v 6.5 0 0\nv 7 0 0\nv 7 1 0\nf 1 2 3\n", "OBJ", "[6.5, 7, 7]"},
        {"07_mesh.stl",
            "solid t\nfacet normal 0 0 1\nouter loop\nvertex 7.5 0 0\nvertex 8 0 0\n"
            "vertex 8 1 0\nendloop\nendfacet\nendsolid t\n",
            "STL", "[7.5, 8, 8]"},
        {"08_mesh.off", "OFF\n3 1 0\n8.5 0 0\n9 0 0\n9 1 0\n3 0 1 2\n", "OFF", "[8.5, 9, 9]"},
        {"09_face.dxf",
            "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n9.5\n20\n0\n30\n0\n11\n10\n21\n0\n"
            "31\n0\n12\n10\n22\n1\n32\n0\n13\n10\n23\n1\n33\n0\n0\nENDSEC\n0\nEOF\n",
            "DXF", "[9.5, 10, 10]"},
        {"10_part.step", stepFile(false), "STEP", "[0, 0, 0, 0, 10"},
        // Last: after a file without the path, the first row's path is the one kept.
        {"11_network.onnx", sampleFile("defect_classifier.onnx"), "ONNX", nullptr},
    };
}

// Climbs from the row to the top, putting each key in front: x below points gives "points/x". A
// null item gives an empty string.
QString keyChain(const QTreeWidgetItem *item)
{
    QStringList keys;
    for (; item; item = item->parent())
        keys.prepend(item->text(0));
    return keys.join(QLatin1Char('/'));
}

// The reverse of keyChain: goes down one key at a time from the invisible root, whose children are
// the top-level rows. Returns null as soon as a key is missing; of siblings with equal keys the
// first wins.
QTreeWidgetItem *itemByKeyChain(QTreeWidget *tree, const QString &chain)
{
    QTreeWidgetItem *item = tree->invisibleRootItem();
    for (const QString &key : chain.split(QLatin1Char('/'))) {
        // Rows are made on demand; looking at them makes them, without expanding anything.
        qobject_cast<NavigableTreeWidget *>(tree)->requestChildRows(item);
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i) {
            if (item->child(i)->text(0) == key)
                next = item->child(i);
        }
        if (!next)
            return nullptr;
        item = next;
    }
    return item;
}

} // namespace

void TestMainWindowModels::initTestCase()
{
    // Keeps the test away from the user's own settings and data; the organization and application
    // names below separate it from other programs as well.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("vexadict-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_mainwindowmodels"));
    QVERIFY(dir.isValid());
    for (const ModelFile &file : modelFiles()) {
        QVERIFY2(!file.content.isEmpty(), file.name);
        QFile out(dir.filePath(QLatin1String(file.name)));
        QVERIFY(out.open(QIODevice::WriteOnly));
        // A short or failed write gives another count. The file is flushed and closed at the end
        // of each round, before a window reads it.
        QCOMPARE(out.write(file.content), file.content.size());
    }
}

void TestMainWindowModels::pageDownKeepsTheSharedKeyPath_data()
{
    QTest::addColumn<QString>("selected");
    QTest::newRow("format, shared by all") << "format";
    // Only the last file lacks this path, so this row covers both keeping the path and falling
    // back.
    QTest::newRow("points/x, shared by the point lists and meshes") << "points/x";
}

void TestMainWindowModels::pageDownKeepsTheSharedKeyPath()
{
    QFETCH(QString, selected);
    // Each row closes the previous window, and with it the adapter library, before the next
    // loads it again, as a new window does; the library's ONNX classes must survive that.
    window.reset();
    window = std::make_unique<MainWindow>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Opening a folder shows its first file, so the row is chosen in 01_scan.ply and has to be
    // found again in the ten files after it.
    window->openPath(dir.path());
    const QList<ModelFile> files = modelFiles();
    QTreeWidgetItem *chosen = itemByKeyChain(tree(), selected);
    QVERIFY(chosen);
    tree()->setCurrentItem(chosen);
    tree()->setFocus();

    // Each round checks the file on show and then pages on. The last round pages once more at the
    // end of the list, which the check after the loop expects to change nothing.
    for (int i = 0; i < files.size(); ++i) {
        const ModelFile &file = files.at(i);
        QCOMPARE(positionText(),
            QStringLiteral("%1 / %2 — %3").arg(i + 1).arg(files.size()).arg(file.name));
        // A failed load would leave its message here.
        QVERIFY2(window->statusBar()->currentMessage().isEmpty(),
            qPrintable(window->statusBar()->currentMessage()));
        const QTreeWidgetItem *current = tree()->currentItem();
        QVERIFY(current);
        QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("format"));
        QCOMPARE(
            itemByKeyChain(tree(), QStringLiteral("format"))->text(2), QLatin1String(file.format));
        // Every file has "format"; "points/x" is expected wherever firstX is set, so only the ONNX
        // file takes the other branch.
        if (selected == QLatin1String("format") || file.firstX) {
            QCOMPARE(keyChain(current), selected);
            if (selected != QLatin1String("format"))
                QVERIFY2(current->text(2).startsWith(QLatin1String(file.firstX)),
                    qPrintable(current->text(2)));
        } else {
            // A file without the path shows its first row.
            QVERIFY(!itemByKeyChain(tree(), selected));
            QCOMPARE(current, tree()->topLevelItem(0));
        }
        QTest::keyClick(tree(), Qt::Key_PageDown);
    }
    // Still "11 / 11": Page Down on the last file neither wraps around nor leaves it.
    QCOMPARE(
        positionText(), QStringLiteral("%1 / %1 — %2").arg(files.size()).arg(files.last().name));
}

QTEST_MAIN(TestMainWindowModels)
#include "tst_mainwindowmodels.moc"
