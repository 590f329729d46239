// Saving through the open-format adapter's call with progress: the reports of pages and frames
// written, and a save cancelled at any of them, which leaves the target and its folder as they
// were.
#include "HalconAdapterClient.h"
#include "OpenFormatsLibrary.h"
#include "OpenFormatsTestSupport.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Report = QPair<qint64, qint64>; // done, total

// What the callback was told, and the report at which it asks to stop (-1: never).
struct Reports
{
    QList<Report> seen;
    // Progress counts from 0 upwards, so -1 equals no report and the save runs to its end.
    qint64 cancelAt = -1;
};

// The plain function handed to the library. userData must point to a Reports that outlives the
// save, and a result other than 0 asks the save to stop.
std::int32_t takeReport(std::int64_t done, std::int64_t total, void *userData)
{
    auto *reports = static_cast<Reports *>(userData);
    // Recorded before the decision, so the report that cancels is itself part of seen.
    reports->seen.append({done, total});
    return done == reports->cancelAt ? 1 : 0;
}

// done rising from 0 to last, each with the same total.
QList<Report> rising(qint64 last, qint64 total)
{
    QList<Report> reports;
    // Both ends count: rising(3, 6) gives the four reports 0, 1, 2 and 3 of 6.
    for (qint64 done = 0; done <= last; ++done)
        reports.append({done, total});
    return reports;
}

} // namespace

// Saving goes straight to the library wrapper, which takes the callback, while saved files are
// read back through the client. All rows write into the one folder, under names that differ from
// row to row.
class TestOpenFormatsSaveProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void progressRisesToTotal_data();
    void progressRisesToTotal();
    void cancelKeepsTheTarget_data();
    void cancelKeepsTheTarget();
    void refusedSaveReportsNothing();

private:
    // The image node of the frame sequence ("seq", six frames) or of the single image ("png").
    void *sourceNode(const QString &source);
    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
    // would be noticed.
    QStringList folderEntries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    OpenFormatsLibrary library;
    QString sequencePath;
    QString imagePath;
};

void TestOpenFormatsSaveProgress::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(library.isOpen());
    QImage frame(5, 4, QImage::Format_Grayscale8);
    // One even grey makes the check of a saved page simple: any pixel of any page must be 90.
    frame.fill(90);
    imagePath = dir.filePath(QStringLiteral("frame.png"));
    QVERIFY(frame.save(imagePath));
    // The sequence names the same picture six times, which makes six frames out of one file.
    sequencePath = writeFile(
        QDir(dir.path()), QStringLiteral("frames.seq"), QByteArray("frame.png\n").repeated(6));
    QVERIFY(!sequencePath.isEmpty());
}

void *TestOpenFormatsSaveProgress::sourceNode(const QString &source)
{
    QString error;
    // Only "seq" selects the sequence; any other text opens the single image. The result is null
    // when parsing fails, and the tests check for that.
    void *node
        = library.parseImageFile(source == QLatin1String("seq") ? sequencePath : imagePath, error);
    if (!node)
        qWarning("%s", qPrintable(error));
    return node;
}

void TestOpenFormatsSaveProgress::progressRisesToTotal_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("nodes"); // the node given this many times
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("callback");
    QTest::addColumn<int>("pages");

    // The expected pages are the frames of the source times the number of nodes: 6 for one
    // sequence, 12 for two, 1 for the image.
    QTest::newRow("frames into a tiff") << "seq" << 1 << "all.tif" << true << 6;
    QTest::newRow("two nodes' frames into one tiff") << "seq" << 2 << "both.tiff" << true << 12;
    QTest::newRow("one image into a png") << "png" << 1 << "one.png" << true << 1;
    // With no callback the save must still work, and Reports, though passed as user data, has to
    // stay empty.
    QTest::newRow("without a callback") << "seq" << 1 << "quiet.tif" << false << 6;
}

void TestOpenFormatsSaveProgress::progressRisesToTotal()
{
    QFETCH(QString, source);
    QFETCH(int, nodes);
    QFETCH(QString, target);
    QFETCH(bool, callback);
    QFETCH(int, pages);
    void *node = sourceNode(source);
    QVERIFY(node);
    const QString path = dir.filePath(target);
    Reports reports;
    QString error;
    // The list holds the same node as many times as the row asks, so two nodes are saved without
    // opening a second file.
    const std::int32_t result = library.saveWithProgress(
        QList<void *>(nodes, node), path, callback ? &takeReport : nullptr, &reports, error);
    QVERIFY2(result == std::int32_t(VxSaveResult::Saved), qPrintable(error));
    // Six pages mean seven reports, from 0 of 6 before the first page to 6 of 6 after the last.
    QCOMPARE(reports.seen, callback ? rising(pages, pages) : QList<Report>());

    // Opening the file again counts the pages that are really in it, whatever the callback was
    // told.
    HalconAdapterClient client(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    const std::shared_ptr<DictNode> saved = client.parseObjectFile(path, &error);
    QVERIFY2(saved && saved->children.size() == 1, qPrintable(error));
    QCOMPARE(saved->children.front()->objectCount(), pages);
    // The last page is looked at because it is the first to go missing when a file is cut short.
    const std::optional<QImage> last
        = client.extractImage(saved->children.front()->handle, pages - 1);
    QVERIFY(last);
    QCOMPARE(qGray(last->pixel(2, 2)), 90);
}

void TestOpenFormatsSaveProgress::cancelKeepsTheTarget_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<int>("total");

    QTest::newRow("tiff, before the first frame") << "seq" << 1 << "a.tif" << 0 << true << 6;
    QTest::newRow("tiff, after three of six frames") << "seq" << 1 << "b.tif" << 3 << true << 6;
    // The last report comes before the written file replaces the target.
    QTest::newRow("tiff, after the last frame") << "seq" << 1 << "c.tif" << 6 << true << 6;
    // Seven is one frame into the second node, so the stop falls after a whole node has been
    // written.
    QTest::newRow("tiff of two nodes, after seven") << "seq" << 2 << "d.tif" << 7 << true << 12;
    // Without an old target the cancelled save must not create one either, not even a partial
    // file.
    QTest::newRow("new tiff, after three frames") << "seq" << 1 << "e.tif" << 3 << false << 6;
    QTest::newRow("png, after the image") << "png" << 1 << "f.png" << 1 << true << 1;
    QTest::newRow("new png, before the image") << "png" << 1 << "g.png" << 0 << false << 1;
}

void TestOpenFormatsSaveProgress::cancelKeepsTheTarget()
{
    QFETCH(QString, source);
    QFETCH(int, nodes);
    QFETCH(QString, target);
    QFETCH(int, cancelAt);
    QFETCH(bool, targetExists);
    QFETCH(int, total);
    void *node = sourceNode(source);
    QVERIFY(node);
    const QString path = dir.filePath(target);
    // The old content is no image, so whatever a save wrote over it would show in the comparison
    // of bytes.
    const QByteArray old = QByteArray("the old file, not an image\n").repeated(40);
    if (targetExists)
        QVERIFY(!writeFile(QDir(dir.path()), target, old).isEmpty());
    // Taken after the old target is in place and before the save, so that any difference later
    // comes from the save.
    const QStringList entries = folderEntries();

    Reports reports;
    reports.cancelAt = cancelAt;
    QString error;
    const std::int32_t result
        = library.saveWithProgress(QList<void *>(nodes, node), path, &takeReport, &reports, error);
    QCOMPARE(result, std::int32_t(VxSaveResult::Cancelled));
    QCOMPARE(error, QStringLiteral("Cancelled"));
    // The cancelling report is the last one: a stop at 3 of 6 leaves the reports 0 to 3 and
    // nothing after them.
    QCOMPARE(reports.seen, rising(cancelAt, total));
    // No temporary file is left beside the target, which is as it was.
    QCOMPARE(folderEntries(), entries);
    QCOMPARE(QFileInfo::exists(path), targetExists);
    if (targetExists)
        QCOMPARE(readFile(path), old);
}

void TestOpenFormatsSaveProgress::refusedSaveReportsNothing()
{
    // Refused before anything is written: failed, not cancelled, and never reported.
    void *node = sourceNode(QStringLiteral("seq"));
    QVERIFY(node);
    Reports reports;
    QString error;
    // Six frames are sent to a PNG, which takes a single image here. The callback is passed all
    // the same, to prove that it is not called.
    const std::int32_t result = library.saveWithProgress(
        {node}, dir.filePath(QStringLiteral("frames.png")), &takeReport, &reports, error);
    QCOMPARE(result, std::int32_t(VxSaveResult::Failed));
    QVERIFY2(error.contains(QLatin1String("needs a multi-page TIFF")), qPrintable(error));
    QVERIFY(reports.seen.isEmpty());
}

QTEST_GUILESS_MAIN(TestOpenFormatsSaveProgress)
#include "tst_openformatssaveprogress.moc"
