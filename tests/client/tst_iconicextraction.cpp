// Pixels, geometry and saving through HalconAdapterClient: what is copied, and that every
// buffer the adapter hands out is released exactly once with its own function.
#include "FixtureControl.h"
#include "HalconAdapterClient.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Entries go in one by one, so a key given twice keeps its last value. Nested calls build the
// fixture documents and the blueprints of single objects.
QJsonObject object(std::initializer_list<QPair<QString, QJsonValue>> entries)
{
    QJsonObject result;
    for (const auto &entry : entries)
        result.insert(entry.first, entry.second);
    return result;
}

// Each point is written row first, so QPointF(10.0, 2.25) becomes [2.25, 10.0]. The tests compare
// the extracted points with the unswapped list, so the client has to put the column back into x
// and the row into y.
QJsonArray pointArray(const QList<QPointF> &points)
{
    QJsonArray array;
    for (const QPointF &point : points)
        array.append(QJsonArray{point.y(), point.x()});
    return array;
}

// Builds the expected release lines for consecutive buffer numbers: frees("vx_free_int_buffer", 1,
// 3) gives the lines ending in b1, b2 and b3. Comparing against this list checks the order as well
// as the function used.
QStringList frees(const QString &function, int first, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("%1 b%2").arg(function).arg(first + i));
    return lines;
}

using Extraction = std::function<bool(const HalconAdapterClient &, void *)>;

} // namespace

// Qt Test calls init() and cleanup() around every data row, so each row gets its own client and
// its own check for leaked buffers. A slot ending in _data supplies the rows for the slot of the
// same name without that ending.
class TestIconicExtraction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void extractImage_data();
    void extractImage();
    void keptPixelBuffers_data();
    void keptPixelBuffers();
    void imageFailures_data();
    void imageFailures();
    void regionRuns_data();
    void regionRuns();
    void points_data();
    void points();
    void parallelLines();
    void channelCount_data();
    void channelCount();
    void extractionsOfAnotherClass();
    void nothingCalledWithoutNodeOrAdapter_data();
    void nothingCalledWithoutNodeOrAdapter();
    void save_data();
    void save();
    void saveNothing();

private:
    // Parses a document whose top-level entries are iconic nodes holding these objects and
    // returns their handles; the record is cleared afterwards.
    QList<void *> iconicNodes(const QList<QJsonArray> &bundles);
    // Shortcut for a document with a single node. Each call parses a new document and replaces
    // m_root, so a test that needs several nodes at once must take them from one iconicNodes()
    // call.
    void *iconicNode(const QJsonArray &objects) { return iconicNodes({objects}).front(); }

    // One directory serves the whole run, so files written by one row are still there for the
    // next. save() therefore removes its target first.
    QTemporaryDir m_dir;
    FixtureControl m_fixture;
    std::unique_ptr<HalconAdapterClient> m_client;
    // Holds the tree of the last parsed document, from which the raw handles used by the tests are
    // read.
    std::shared_ptr<DictNode> m_root;
};

// The expected records name r1, #1 and b1 in row after row, so numbering has to start over for
// each. A failed check here makes Qt Test skip the test function for that row.
void TestIconicExtraction::init()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_fixture.isOpen());
    m_fixture.reset();
    m_client = std::make_unique<HalconAdapterClient>(FixtureControl::libraryPath());
    QVERIFY(m_client->isLoaded());
}

void TestIconicExtraction::cleanup()
{
    // The tree goes before the client that parsed it, and the counts are read only after both are
    // gone, so whatever their teardown does is included.
    m_root.reset();
    m_client.reset();
    // This holds for every test, also those that never look at buffers themselves. An image still
    // holding a kept buffer at this point would fail the row.
    QCOMPARE(m_fixture.outstandingBuffers(), 0);
    QCOMPARE(m_fixture.faults(), 0);
}

QList<void *> TestIconicExtraction::iconicNodes(const QList<QJsonArray> &bundles)
{
    QJsonArray children;
    // Handles come back in the order of the bundles, and save() depends on it: bundle 0 shows up
    // in the record as node #1, bundle 1 as #2.
    for (int i = 0; i < bundles.size(); ++i)
        children.append(object({{"label", QStringLiteral("obj%1").arg(i)}, {"kind", "iconic"},
            {"objects", bundles[i]}}));
    const QString path = m_dir.filePath(QStringLiteral("objects.hobj"));
    // The QVERIFY macros return without a value on failure, which does not compile in a function
    // returning a list, so a failed write aborts the run instead.
    if (!FixtureControl::writeFixture(path, object({{"children", children}})))
        qFatal("cannot write fixture");
    m_root = m_client->parseObjectFile(path, nullptr);
    QList<void *> handles;
    for (const auto &child : m_root->children)
        handles.append(child->handle);
    // Drops what the parse recorded. Tests compare the complete record with the calls of a single
    // extraction or save, and the parse would otherwise precede them.
    m_fixture.reset();
    return handles;
}

// The samples are tightly packed, while bytesPerLine is the row length the adapter reports. Three
// gray pixels with 8 bytes per line leave 5 bytes of padding, which must not end up among the
// copied pixels.
void TestIconicExtraction::extractImage_data()
{
    // A JSON value rather than a string, because the last row passes a bare number as the format.
    QTest::addColumn<QJsonValue>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bytesPerLine");
    QTest::addColumn<QByteArray>("samples");
    QTest::addColumn<QImage::Format>("expectedFormat");
    QTest::addColumn<int>("channels");
    QTest::newRow("gray") << QJsonValue("gray") << 3 << 2 << 3
                          << QByteArray("\x01\x02\x03\x04\x05\x06") << QImage::Format_Grayscale8
                          << 1;
    QTest::newRow("gray, padded rows")
        << QJsonValue("gray") << 3 << 2 << 8 << QByteArray("\x01\x02\x03\x04\x05\x06")
        << QImage::Format_Grayscale8 << 1;
    QTest::newRow("rgb, padded rows")
        << QJsonValue("rgb") << 2 << 2 << 8
        << QByteArray("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0") << QImage::Format_RGB888
        << 3;
    // The explicit length 16 is needed because the samples contain zero bytes. Without it
    // QByteArray would stop at the first one and hold a single byte.
    QTest::newRow("rgba, padded rows")
        << QJsonValue("rgba") << 2 << 2 << 12
        << QByteArray("\xff\x00\x00\xff\x00\xff\x00\x80\x00\x00\xff\x00\x01\x02\x03\x04", 16)
        << QImage::Format_RGBA8888 << 4;
    QTest::newRow("unknown code is gray")
        << QJsonValue(9) << 2 << 1 << 2 << QByteArray("\x07\x08") << QImage::Format_Grayscale8 << 1;
}

void TestIconicExtraction::extractImage()
{
    QFETCH(QJsonValue, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bytesPerLine);
    QFETCH(QByteArray, samples);
    QFETCH(QImage::Format, expectedFormat);
    QFETCH(int, channels);
    QJsonArray pixels;
    // Plain char may be signed, so the cast to quint8 keeps a sample such as 0xff at 255 instead
    // of -1.
    for (char sample : samples)
        pixels.append(int(quint8(sample)));
    const QJsonObject image = object({{"width", width}, {"height", height}, {"format", format},
        {"bytesPerLine", bytesPerLine}, {"pixels", pixels}});
    // Two equal objects in one bundle, so that index 1 can be extracted after index 0 from the
    // same node.
    void *node = iconicNode({object({{"image", image}}), object({{"image", image}})});

    const std::optional<QImage> extracted = m_client->extractImage(node, 0);
    QVERIFY(extracted);
    // Reads as reader 1, node 1, object index 0, result 1, buffer b1. The whole record is
    // compared, so a second release or any additional call fails here. The release comes at once
    // because the default fixture does not let buffers outlive calls.
    QCOMPARE(
        m_fixture.calls(), (QStringList{"vx_extract_image r1 #1 0 -> 1 b1", "vx_free_buffer b1"}));
    QCOMPARE(m_fixture.outstandingBuffers(), 0);
    // Another extraction reuses the released memory; the first copy must not care.
    QVERIFY(m_client->extractImage(node, 1));

    QCOMPARE(extracted->format(), expectedFormat);
    QCOMPARE(extracted->size(), QSize(width, height));
    // Taken from the packed samples: 12 rgb bytes over 2 rows give 6 per row. Only these bytes are
    // compared, since QImage may pad its own scan lines.
    const int rowBytes = int(samples.size()) / height;
    for (int y = 0; y < height; ++y) {
        const QByteArray row(reinterpret_cast<const char *>(extracted->constScanLine(y)), rowBytes);
        QCOMPARE(row, samples.mid(y * rowBytes, rowBytes));
    }
    // Pixel (1, 0) is the second group of four samples, 00 ff 00 80, and 0x80 is an alpha of 128.
    // This catches swapped channels or alpha being premultiplied.
    if (expectedFormat == QImage::Format_RGBA8888)
        QCOMPARE(extracted->pixelColor(1, 0), QColor(0, 255, 0, 128));
    QCOMPARE(m_client->imageChannelCount(node, 0), std::optional<int>(channels));
}

// An adapter that lets buffers outlive its calls has its pixel buffer kept as the image's own,
// released once when the last copy of the image goes; rows off 32-bit boundaries, which QImage
// cannot take as they are, are copied and the buffer released at once, as for any adapter.
void TestIconicExtraction::keptPixelBuffers_data()
{
    QTest::addColumn<QJsonValue>("format");
    QTest::addColumn<int>("bytesPerLine");
    QTest::addColumn<bool>("kept");
    // The images are 3 pixels wide. Gray needs 3 bytes and is padded to 4, rgb needs 9 and is
    // padded to 12, rgba fills 12 exactly. The last two rows are packed at 3 and 9 bytes, which
    // are not multiples of 4.
    QTest::newRow("gray, rows of 4 bytes") << QJsonValue("gray") << 4 << true;
    QTest::newRow("rgb, rows of 12 bytes") << QJsonValue("rgb") << 12 << true;
    QTest::newRow("rgba, rows of 12 bytes") << QJsonValue("rgba") << 12 << true;
    QTest::newRow("gray, rows of 3 bytes") << QJsonValue("gray") << 3 << false;
    QTest::newRow("rgb, rows of 9 bytes") << QJsonValue("rgb") << 9 << false;
}

void TestIconicExtraction::keptPixelBuffers()
{
    QFETCH(QJsonValue, format);
    QFETCH(int, bytesPerLine);
    QFETCH(bool, kept);
    // Switched on before a new client is made, because the client from init() was loaded while the
    // setting was still off.
    m_fixture.setBuffersOutliveCalls(true);
    m_client = std::make_unique<HalconAdapterClient>(FixtureControl::libraryPath());
    const int channels = format == QJsonValue("gray") ? 1 : format == QJsonValue("rgb") ? 3 : 4;
    QJsonArray pixels;
    // Every byte gets its own value, up to 24 for rgba, so a row read from a wrong offset cannot
    // match by chance.
    for (int i = 0; i < 2 * 3 * channels; ++i)
        pixels.append(i + 1);
    void *node = iconicNode({object({{"image",
        object({{"width", 3}, {"height", 2}, {"format", format}, {"bytesPerLine", bytesPerLine},
            {"pixels", pixels}})}})});

    std::optional<QImage> extracted = m_client->extractImage(node, 0);
    QVERIFY(extracted);
    // A kept buffer stays outstanding as long as the image lives; a copied one is already back.
    QCOMPARE(m_fixture.outstandingBuffers(), kept ? 1 : 0);
    // For a copied image the value is compared with itself, since QImage chooses the row length of
    // its own memory.
    QCOMPARE(extracted->bytesPerLine(), kept ? bytesPerLine : extracted->bytesPerLine());
    // The second rgb row starts at 1 * 3 * 3 + 0 + 1 = 10, whatever padding lies between the rows.
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 3 * channels; ++i)
            QCOMPARE(int(extracted->constScanLine(y)[i]), y * 3 * channels + i + 1);
    // QImage shares its data between copies, so dropping the original must not release the buffer
    // while this copy remains. Reads go through constScanLine() because the non-const scanLine()
    // would detach and move the pixels into new memory.
    QImage copy = *extracted;
    extracted.reset();
    QCOMPARE(m_fixture.outstandingBuffers(), kept ? 1 : 0);
    QCOMPARE(int(copy.constScanLine(1)[0]), 3 * channels + 1);
    QCOMPARE(m_fixture.calls(QStringLiteral("vx_free")),
        kept ? QStringList() : QStringList{"vx_free_buffer b1"});
    m_root.reset();
    m_client.reset(); // the image keeps the library loaded and its buffer valid
    QCOMPARE(int(copy.constScanLine(1)[0]), 3 * channels + 1);
    // Drops the last reference. Only now may a kept buffer be released, and the record must show
    // that single release; for a copied image it is the one made right after extraction.
    copy = QImage();
    QCOMPARE(m_fixture.outstandingBuffers(), 0);
    QCOMPARE(m_fixture.calls(QStringLiteral("vx_free")), QStringList{"vx_free_buffer b1"});
}

// An empty released list means the adapter handed out nothing. Where it did deliver a buffer, the
// client has to give it back even though it returns no image.
void TestIconicExtraction::imageFailures_data()
{
    QTest::addColumn<QJsonObject>("objectJson");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("released");
    const QJsonObject gray = object({{"width", 2}, {"height", 2}, {"fill", QJsonArray{9}}});
    QTest::newRow("index past the bundle") << object({{"image", gray}}) << 1 << QStringList();
    QTest::newRow("negative index") << object({{"image", gray}}) << -1 << QStringList();
    QTest::newRow("a region") << object({{"region", QJsonArray{QJsonArray{0, 0, 1}}}}) << 0
                              << QStringList();
    QTest::newRow("refused") << object({{"image", gray}, {"error", "no domain"}}) << 0
                             << QStringList();
    // Delivered but unreadable: rows shorter than their pixels, or no pixels at all.
    QTest::newRow("rows too short") << object({{"image",
        object({{"width", 4}, {"height", 2}, {"format", "rgba"}, {"bytesPerLine", 8},
            {"fill", QJsonArray{1, 2, 3, 4}}})}})
                                    << 0 << QStringList{"vx_free_buffer b1"};
    // Four rgb pixels need 12 bytes per row but 0 are reported; the rgba case before it needs 16
    // and reports 8.
    QTest::newRow("no row length") << object({{"image",
        object({{"width", 4}, {"height", 2}, {"format", "rgb"}, {"bytesPerLine", 0},
            {"fill", QJsonArray{1, 2, 3}}})}})
                                   << 0 << QStringList{"vx_free_buffer b1"};
    QTest::newRow("zero width") << object({{"image", object({{"width", 0}, {"height", 2}})}}) << 0
                                << QStringList{"vx_free_buffer b1"};
}

void TestIconicExtraction::imageFailures()
{
    QFETCH(QJsonObject, objectJson);
    QFETCH(int, index);
    QFETCH(QStringList, released);
    void *node = iconicNode({objectJson});
    QVERIFY(!m_client->extractImage(node, index));
    // The filter matches the release functions of all buffer types, so a release through the wrong
    // one would show up in the list too.
    QCOMPARE(m_fixture.calls(QStringLiteral("vx_free")), released);
    QCOMPARE(m_fixture.outstandingBuffers(), 0);
}

// A run is row, first column, last column. Columns may be negative, as in the second run. A null
// reportCount leaves the true count in place.
void TestIconicExtraction::regionRuns_data()
{
    QTest::addColumn<QJsonArray>("runs");
    QTest::addColumn<QJsonValue>("reportCount");
    QTest::addColumn<bool>("engaged");
    QTest::newRow("two runs") << QJsonArray{QJsonArray{1, 2, 5}, QJsonArray{3, -4, -4}}
                              << QJsonValue() << true;
    // An empty region is a successful answer with empty lists, which callers can tell apart from a
    // failure, where the optional is empty.
    QTest::newRow("empty region") << QJsonArray() << QJsonValue() << true;
    QTest::newRow("negative count") << QJsonArray{QJsonArray{1, 2, 5}} << QJsonValue(-1) << false;
}

void TestIconicExtraction::regionRuns()
{
    QFETCH(QJsonArray, runs);
    QFETCH(QJsonValue, reportCount);
    QFETCH(bool, engaged);
    QJsonObject blueprint = object({{"region", runs}});
    if (!reportCount.isNull())
        blueprint.insert(QStringLiteral("reportCount"), reportCount);
    void *node = iconicNode({blueprint});
    const std::optional<RegionRuns> extracted = m_client->extractRegionRuns(node, 0);
    QCOMPARE(extracted.has_value(), engaged);
    // Rows, starts and ends arrive in three buffers. The check stands before the early return so
    // that the negative count, which yields no result, must still release all three.
    QCOMPARE(m_fixture.calls(QStringLiteral("vx_free")), frees("vx_free_int_buffer", 1, 3));
    if (!engaged)
        return;
    // Turns the runs into columns to match RegionRuns: {1, 2, 5} and {3, -4, -4} become rows 1, 3,
    // starts 2, -4 and ends 5, -4.
    QList<qint32> rows, starts, ends;
    for (const QJsonValue &run : runs) {
        rows.append(run[0].toInt());
        starts.append(run[1].toInt());
        ends.append(run[2].toInt());
    }
    QCOMPARE(extracted->rows, rows);
    QCOMPARE(extracted->columnStarts, starts);
    QCOMPARE(extracted->columnEnds, ends);
}

// The kind is both the key of the object in the fixture and the choice between the two extraction
// functions.
void TestIconicExtraction::points_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<QPointF>>("expected");
    QTest::addColumn<QJsonValue>("reportCount");
    QTest::addColumn<bool>("engaged");
    const QList<QPointF> triangle{{1.5, 0.0}, {10.0, 2.25}, {-3.0, 7.0}};
    QTest::newRow("contour") << "contour" << triangle << QJsonValue() << true;
    QTest::newRow("polygon") << "polygon" << triangle << QJsonValue() << true;
    QTest::newRow("empty contour") << "contour" << QList<QPointF>() << QJsonValue() << true;
    QTest::newRow("negative count") << "polygon" << triangle << QJsonValue(-2) << false;
}

void TestIconicExtraction::points()
{
    QFETCH(QString, kind);
    QFETCH(QList<QPointF>, expected);
    QFETCH(QJsonValue, reportCount);
    QFETCH(bool, engaged);
    QJsonObject blueprint = object({{kind, pointArray(expected)}});
    if (!reportCount.isNull())
        blueprint.insert(QStringLiteral("reportCount"), reportCount);
    void *node = iconicNode({blueprint});
    const std::optional<ContourPoints> extracted = kind == QLatin1String("contour")
        ? m_client->extractContourPoints(node, 0)
        : m_client->extractPolygonPoints(node, 0);
    QCOMPARE(extracted.has_value(), engaged);
    if (engaged)
        QCOMPARE(extracted->points, expected);
    // Two buffers, rows and columns, are released in every case, including the empty contour and
    // the rejected negative count.
    QCOMPARE(m_fixture.calls(QStringLiteral("vx_free")), frees("vx_free_double_buffer", 1, 2));
}

void TestIconicExtraction::parallelLines()
{
    // The lines have 2 and 3 points, so swapped lines or a count applied to the wrong one would be
    // noticed. These are also the counts 2 and 3 in the expected record.
    const QList<QPointF> first{{0, 0}, {5, 1}};
    const QList<QPointF> second{{0, 3}, {2.5, 3.5}, {5, 4}};
    void *node = iconicNode({object(
        {{"parallel", object({{"first", pointArray(first)}, {"second", pointArray(second)}})}})});
    const std::optional<ParallelLines> extracted = m_client->extractParallelLines(node, 0);
    QVERIFY(extracted);
    QCOMPARE(extracted->firstLine, first);
    QCOMPARE(extracted->secondLine, second);
    // Handed out as rows1 b1, columns1 b2, rows2 b3, columns2 b4; released in that order.
    QCOMPARE(m_fixture.calls(),
        QStringList{"vx_extract_parallel_lines r1 #1 0 -> 1 b1 b2 2 b3 b4 3"}
            + frees("vx_free_double_buffer", 1, 4));
}

// Zero channels is an answer in its own right and comes back as 0. Only a negative answer turns
// into an empty optional.
void TestIconicExtraction::channelCount_data()
{
    QTest::addColumn<QJsonObject>("objectJson");
    QTest::addColumn<int>("index");
    QTest::addColumn<std::optional<int>>("expected");
    const QJsonObject rgb = object({{"width", 1}, {"height", 1}, {"format", "rgb"}});
    QTest::newRow("rgb image") << object({{"image", rgb}}) << 0 << std::optional<int>(3);
    QTest::newRow("no channels") << object({{"channels", 0}}) << 0 << std::optional<int>(0);
    QTest::newRow("a region, answered negatively")
        << object({{"region", QJsonArray()}}) << 0 << std::optional<int>();
    QTest::newRow("index past the bundle") << object({{"image", rgb}}) << 1 << std::optional<int>();
}

void TestIconicExtraction::channelCount()
{
    QFETCH(QJsonObject, objectJson);
    QFETCH(int, index);
    QFETCH(std::optional<int>, expected);
    void *node = iconicNode({objectJson});
    QCOMPARE(m_client->imageChannelCount(node, index), expected);
    // The adapter is asked exactly once even for the index past the bundle, so that case is
    // settled by its answer and not by a check in the client.
    QCOMPARE(m_fixture.callCount("vx_node_image_channel_count"), 1);
}

void TestIconicExtraction::extractionsOfAnotherClass()
{
    void *region = iconicNode({object({{"region", QJsonArray{QJsonArray{0, 0, 3}}}})});
    QVERIFY(!m_client->extractImage(region, 0));
    QVERIFY(!m_client->extractContourPoints(region, 0));
    QVERIFY(!m_client->extractPolygonPoints(region, 0));
    QVERIFY(!m_client->extractParallelLines(region, 0));
    // Looked at before the region is extracted, since that successful call releases buffers of its
    // own. The last line then shows that the refused calls left the node usable.
    QVERIFY(m_fixture.calls(QStringLiteral("vx_free")).isEmpty());
    QVERIFY(m_client->extractRegionRuns(region, 0));
}

void TestIconicExtraction::nothingCalledWithoutNodeOrAdapter_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::newRow("null node") << true;
    QTest::newRow("adapter not loaded") << false;
}

void TestIconicExtraction::nothingCalledWithoutNodeOrAdapter()
{
    QFETCH(bool, loaded);
    void *node = iconicNode({object({{"image", object({{"width", 1}, {"height", 1}})}})});
    HalconAdapterClient unloaded(m_dir.filePath(QStringLiteral("missing.so")));
    const HalconAdapterClient &client = loaded ? *m_client : unloaded;
    // Each row has a single cause: the loaded client gets a null node, the unloaded one gets a
    // real node.
    if (loaded)
        node = nullptr;
    QString error = QStringLiteral("untouched");
    QVERIFY(!client.extractImage(node, 0));
    QVERIFY(!client.imageChannelCount(node, 0));
    QVERIFY(!client.extractRegionRuns(node, 0));
    QVERIFY(!client.extractContourPoints(node, 0));
    QVERIFY(!client.extractPolygonPoints(node, 0));
    QVERIFY(!client.extractParallelLines(node, 0));
    QVERIFY(client.fullValueText(node).isEmpty());
    const QString target = m_dir.filePath(QStringLiteral("out.hobj"));
    QVERIFY(!client.saveObjectAs(node, target, &error));
    QVERIFY(!client.saveObjectsAs({node}, target, &error));
    // Neither save writes to the error text, so a caller cannot count on a message when false is
    // returned without an adapter call.
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(m_fixture.calls(), QStringList());
}

void TestIconicExtraction::save_data()
{
    // Indexes into the two nodes made by save(), where node 0 holds one region and node 1 holds
    // two. The order {1, 0} must reach the adapter as #2 #1, not sorted.
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<bool>("several");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("errorPointer");
    QTest::newRow("one node") << QList<int>{1} << false << false << true;
    QTest::newRow("several, in the given order") << QList<int>{1, 0} << true << false << true;
    QTest::newRow("one node, refused") << QList<int>{0} << false << true << true;
    QTest::newRow("several, refused") << QList<int>{0, 1} << true << true << true;
    QTest::newRow("refused, no error pointer") << QList<int>{0} << false << true << false;
}

void TestIconicExtraction::save()
{
    QFETCH(QList<int>, order);
    QFETCH(bool, several);
    QFETCH(bool, refused);
    QFETCH(bool, errorPointer);
    const QJsonObject region = object({{"region", QJsonArray()}});
    const QList<void *> nodes = iconicNodes({QJsonArray{region}, QJsonArray{region, region}});
    // Set after iconicNodes(), which resets the fixture at its end.
    if (refused)
        m_fixture.refuse("save", QStringLiteral("write_object failed"));
    // The space and the non-ASCII letter check that the path reaches the adapter unchanged, as it
    // is compared in the record and used to read the save back.
    const QString target = m_dir.filePath(QStringLiteral("saved ä.hobj"));
    // A file left by an earlier row would look like a successful write in a refused one.
    QFile::remove(target);
    QString error = QStringLiteral("untouched");
    QString *errorText = errorPointer ? &error : nullptr;
    QList<void *> chosen;
    for (int i : order)
        chosen.append(nodes[i]);
    const bool saved = several ? m_client->saveObjectsAs(chosen, target, errorText)
                               : m_client->saveObjectAs(chosen.front(), target, errorText);
    QCOMPARE(saved, !refused);
    const QString function = several ? "vx_save_objects_as" : "vx_save_object_as";
    // For the order {1, 0} this builds "vx_save_objects_as r1 #2 #1", then the target path and "->
    // 1".
    QString line = function + " r1";
    for (int i : order)
        line += QStringLiteral(" #%1").arg(i + 1);
    line += " " + target + " -> " + (refused ? "0" : "1");
    QStringList expectedCalls{line};
    // The client asks for the reason only when a save was refused and there is a string to put it
    // in.
    if (refused && errorPointer)
        expectedCalls.append(QStringLiteral("vx_reader_last_error r1"));
    QCOMPARE(m_fixture.calls(), expectedCalls);
    QCOMPARE(error,
        refused && errorPointer ? QStringLiteral("write_object failed")
                                : QStringLiteral("untouched"));
    const QJsonObject written = FixtureControl::readSaveRecord(target);
    QCOMPARE(written.isEmpty(), refused);
    if (refused)
        return;
    QJsonArray ids;
    int objects = 0;
    // Node i has id i + 1 and also holds i + 1 regions, so the order {1, 0} gives ids 2, 1 and 2 +
    // 1 = 3 objects.
    for (int i : order) {
        ids.append(i + 1);
        objects += i + 1;
    }
    QCOMPARE(written.value("function").toString(), function);
    QCOMPARE(written.value("nodes").toArray(), ids);
    QCOMPARE(written.value("objects").toInt(), objects);
}

// An empty list is turned down by the client itself, even with a document parsed: no call is
// recorded and the error text stays as it was.
void TestIconicExtraction::saveNothing()
{
    iconicNodes({QJsonArray{object({{"region", QJsonArray()}})}});
    QString error = QStringLiteral("untouched");
    QVERIFY(!m_client->saveObjectsAs({}, m_dir.filePath(QStringLiteral("none.hobj")), &error));
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(m_fixture.calls(), QStringList());
}

// Runs with a QCoreApplication and needs no display. QImage works under it, whereas QPixmap would
// need a GUI application.
QTEST_GUILESS_MAIN(TestIconicExtraction)

#include "tst_iconicextraction.moc"
