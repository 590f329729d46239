// The client's use of the optional stored-sample functions: the copy into tight lines, the
// release of every buffer exactly once, layouts it must not trust, and adapters that lack the
// functions, with which it behaves as with an adapter of the older contract.
#include "FixtureControl.h"
#include "HalconAdapterClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Drives the client against a fixture adapter that logs its calls and counts the buffers it has
// handed out, so that results and releases can both be checked. A test describes samples as JSON;
// imageNode writes them to a file, has a client parse it and returns the handle of the one image,
// from which the test then extracts. The parsed tree stays in root while the raw handle is in use.
// After each data row, cleanup drops the tree and the client and then requires that no buffer is
// outstanding and no fault was recorded.
Q_DECLARE_METATYPE(VxSampleType)

class TestSampleExtraction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void samplesCopiedAndReleased_data();
    void samplesCopiedAndReleased();
    void keptBufferOutlivesTheClient();
    void untrustedLayoutsRefused_data();
    void untrustedLayoutsRefused();
    void refusedExtractionReleasesNothing();
    void formatToldWithoutBuffer_data();
    void formatToldWithoutBuffer();
    void adaptersWithoutTheFunctions_data();
    void adaptersWithoutTheFunctions();

private:
    void *imageNode(const QJsonObject &samples, HalconAdapterClient &client);

    FixtureControl fixture;
    QTemporaryDir dir;
    std::unique_ptr<HalconAdapterClient> client;
    // Declared after client, so that on destruction the tree goes before the client that parsed
    // it.
    std::shared_ptr<DictNode> root;
};

void TestSampleExtraction::init()
{
    QVERIFY(dir.isValid());
    fixture.reset();
    client = std::make_unique<HalconAdapterClient>(FixtureControl::libraryPath());
    QVERIFY(client->isLoaded());
}

void TestSampleExtraction::cleanup()
{
    // The tree goes before its client, and both go before the counts are read, so that a buffer
    // either of them failed to give back shows up as outstanding.
    root.reset();
    client.reset();
    QCOMPARE(fixture.outstandingBuffers(), 0);
    QCOMPARE(fixture.faults(), 0);
}

// Returns null if parsing fails or yields no child. The handle comes from the tree held in root
// and a further call replaces that tree, so each test calls this once.
void *TestSampleExtraction::imageNode(const QJsonObject &samples, HalconAdapterClient &on)
{
    // The ordinary image is a single pixel whatever size the samples claim, since the samples are
    // described separately beside it.
    const QJsonObject image{
        {"width", 1}, {"height", 1}, {"format", "gray"}, {"fill", QJsonArray{0}}};
    const QJsonObject row{{"label", "img"}, {"kind", "iconic"},
        {"objects", QJsonArray{QJsonObject{{"image", image}, {"samples", samples}}}}};
    const QString path = dir.filePath(QStringLiteral("samples.hobj"));
    if (!FixtureControl::writeFixture(path, QJsonObject{{"children", QJsonArray{row}}}))
        qFatal("cannot write fixture");
    root = on.parseObjectFile(path, nullptr);
    // Drops what parsing has logged, so that a test can compare the whole list of later calls and
    // expect b1 as its first buffer.
    fixture.reset();
    return root && !root->children.empty() ? root->children.front()->handle : nullptr;
}

void TestSampleExtraction::samplesCopiedAndReleased_data()
{
    QTest::addColumn<VxSampleType>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QJsonArray>("values");
    QTest::addColumn<int>("bytesPerLine"); // 0: the rows' own size
    QTest::addColumn<bool>("kept"); // the adapter's buffer is held rather than copied
    QTest::newRow("16-bit") << VxSampleType::UInt16 << 2 << 1 << QJsonArray{0, 65535, 32639, 4095}
                            << 0 << true;
    // Two 16-bit samples fill 4 bytes, but the second line starts at byte 11, which is no multiple
    // of the sample size. Such a buffer is copied into lines of 4 bytes instead of being held.
    QTest::newRow("16-bit, lines of an odd length, copied")
        << VxSampleType::UInt16 << 2 << 1 << QJsonArray{0, 65535, 32639, 4095} << 11 << false;
    QTest::newRow("signed 16-bit")
        << VxSampleType::Int16 << 1 << 1 << QJsonArray{-32768, 5} << 0 << true;
    // JSON numbers cannot express NaN or infinity, so these travel as strings. The 12-byte lines
    // hold 8 bytes of samples and 4 of padding; 12 is a multiple of the 4-byte sample, so the
    // buffer can be kept.
    QTest::newRow("float with NaN and infinities, padded lines")
        << VxSampleType::Float32 << 2 << 1 << QJsonArray{0.5, "nan", "inf", "-inf"} << 12 << true;
    QTest::newRow("double colour")
        << VxSampleType::Float64 << 1 << 3 << QJsonArray{0.1, -2, 1e300, 3, 4, 5} << 0 << true;
}

void TestSampleExtraction::samplesCopiedAndReleased()
{
    QFETCH(VxSampleType, type);
    QFETCH(int, width);
    QFETCH(int, channels);
    QFETCH(QJsonArray, values);
    QFETCH(int, bytesPerLine);
    // The height follows from the number of values: the colour row has 6 values, width 1 and 3
    // channels, which gives 2 lines.
    const int height = int(values.size()) / width / channels;
    QJsonObject description{{"width", width}, {"height", height}, {"channels", channels},
        {"type", int(type)}, {"values", values}};
    if (bytesPerLine)
        description.insert("bytesPerLine", bytesPerLine);
    void *node = imageNode(description, *client);
    QVERIFY(node);
    QVERIFY(client->hasImageSamples());

    QFETCH(bool, kept);
    std::optional<ImageSamples> samples = client->extractImageSamples(node, 0);
    QVERIFY(samples);
    const QStringList extraction{"vx_extract_image_samples r1 #1 0 -> 1 b1"};
    const QStringList released{"vx_free_sample_buffer b1"};
    // A copied buffer is given back before extractImageSamples returns, so its release is already
    // logged here. For a kept one the log must still end with the extraction.
    QCOMPARE(fixture.calls(QStringLiteral("vx_")), kept ? extraction : extraction + released);
    QCOMPARE(fixture.outstandingBuffers(), kept ? 1 : 0);
    QCOMPARE(samples->type, type);
    QCOMPARE(samples->width, width);
    QCOMPARE(samples->height, height);
    QCOMPARE(samples->channels, channels);
    // A copy is held in tight lines; a kept buffer in the adapter's.
    const qsizetype lineBytes = qsizetype(width) * channels * sampleTypeBytes(type);
    QCOMPARE(samples->bytesPerLine, kept && bytesPerLine ? qsizetype(bytesPerLine) : lineBytes);
    // The last line need not carry its padding: the padded float row needs 12 + 8 = 20 bytes, not
    // 24.
    QVERIFY(samples->data.size() >= samples->bytesPerLine * (height - 1) + lineBytes);
    // The values run line by line, then pixel by pixel, with the channels of a pixel side by side,
    // so i = 3 in the colour row is the first channel of the second line.
    int i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c, ++i) {
                const QJsonValue value = values.at(i);
                const double expected
                    = value.isString() ? value.toString().toDouble() : value.toDouble();
                const double actual = samples->valueAt(x, y, c);
                // A float sample has lost precision against the JSON double, so the expected value
                // is rounded the same way before the exact comparison. NaN equals nothing, itself
                // included, and is tested separately.
                const double stored
                    = type == VxSampleType::Float32 ? double(float(expected)) : expected;
                QVERIFY2(actual == stored || (std::isnan(actual) && std::isnan(expected)),
                    qPrintable(QStringLiteral("sample %1").arg(i)));
            }
    // A kept buffer is released once, when the last copy of the samples goes.
    ImageSamples copy = *samples;
    const double last = copy.valueAt(width - 1, height - 1, channels - 1);
    samples.reset();
    QCOMPARE(fixture.outstandingBuffers(), kept ? 1 : 0);
    // Reading through the copy after the original is gone shows that the copy holds the data by
    // itself.
    QCOMPARE(copy.valueAt(width - 1, height - 1, channels - 1), last);
    copy = ImageSamples();
    QCOMPARE(fixture.outstandingBuffers(), 0);
    // Exactly one release is logged on either path, whether it came during extraction or just now.
    QCOMPARE(fixture.calls(QStringLiteral("vx_free_sample_buffer")).size(), 1);
}

// The samples must carry all that their release needs, because here the buffer is given back after
// the client has gone.
void TestSampleExtraction::keptBufferOutlivesTheClient()
{
    void *node = imageNode(QJsonObject{{"width", 2}, {"height", 1},
                               {"type", int(VxSampleType::UInt16)}, {"values", QJsonArray{7, 9}}},
        *client);
    std::optional<ImageSamples> samples = client->extractImageSamples(node, 0);
    // Without an owner the samples would be a plain copy and the rest of the test would prove
    // nothing.
    QVERIFY(samples && samples->owner);
    root.reset();
    client.reset(); // destroys the reader and closes the client's hold on the library
    QCOMPARE(samples->valueAt(1, 0, 0), 9.0);
    QCOMPARE(fixture.outstandingBuffers(), 1);
    samples.reset();
    QCOMPARE(fixture.outstandingBuffers(), 0);
    QCOMPARE(fixture.calls(QStringLiteral("vx_free_sample_buffer")),
        QStringList{"vx_free_sample_buffer b1"});
}

// Each row breaks one rule of the layout while the adapter still reports success and hands out a
// buffer. In the first, two 16-bit samples need 4 bytes but the lines have 3. In the two-channel
// row the four values do fit 1 x 2 x 2, so the channel count itself is the reason for refusal.
void TestSampleExtraction::untrustedLayoutsRefused_data()
{
    QTest::addColumn<QJsonObject>("description");
    const QJsonArray four{1, 2, 3, 4};
    const int u16 = int(VxSampleType::UInt16);
    QTest::newRow("lines shorter than their samples") << QJsonObject{
        {"width", 2}, {"height", 2}, {"type", u16}, {"values", four}, {"bytesPerLine", 3}};
    QTest::newRow("no type") << QJsonObject{
        {"width", 2}, {"height", 2}, {"type", 9}, {"values", four}};
    QTest::newRow("two channels") << QJsonObject{
        {"width", 1}, {"height", 2}, {"channels", 2}, {"type", u16}, {"values", four}};
    QTest::newRow("no width") << QJsonObject{
        {"width", 0}, {"height", 2}, {"type", u16}, {"values", four}};
    QTest::newRow("negative height")
        << QJsonObject{{"width", 2}, {"height", -2}, {"type", u16}, {"values", four}};
}

void TestSampleExtraction::untrustedLayoutsRefused()
{
    QFETCH(QJsonObject, description);
    void *node = imageNode(description, *client);
    QVERIFY(node);
    QVERIFY(!client->extractImageSamples(node, 0));
    // Handed out, the buffer is released all the same.
    QCOMPARE(fixture.calls(QStringLiteral("vx_free_sample_buffer")).size(), 1);
    QCOMPARE(fixture.outstandingBuffers(), 0);
}

// The log has a single entry for two attempts: index 1 reaches the adapter and fails with 0, while
// the null node is turned away by the client before any call. No release may follow, as no buffer
// was handed out.
void TestSampleExtraction::refusedExtractionReleasesNothing()
{
    void *node = imageNode(QJsonObject{{"width", 1}, {"height", 1},
                               {"type", int(VxSampleType::UInt16)}, {"values", QJsonArray{7}}},
        *client);
    QVERIFY(!client->extractImageSamples(node, 1)); // past the end of the bundle
    QVERIFY(!client->extractImageSamples(nullptr, 0));
    QCOMPARE(
        fixture.calls(QStringLiteral("vx_")), QStringList{"vx_extract_image_samples r1 #1 1 -> 0"});
}

void TestSampleExtraction::formatToldWithoutBuffer_data()
{
    // The type is a plain int here so that a row can carry 9, which is no sample type.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("known");
    QTest::newRow("16-bit grey") << int(VxSampleType::UInt16) << 1 << true;
    QTest::newRow("float colour") << int(VxSampleType::Float32) << 3 << true;
    QTest::newRow("no type") << 9 << 1 << false;
}

void TestSampleExtraction::formatToldWithoutBuffer()
{
    QFETCH(int, type);
    QFETCH(int, channels);
    QFETCH(bool, known);
    void *node = imageNode(QJsonObject{{"width", 1}, {"height", 1}, {"channels", channels},
                               {"type", type}, {"values", QJsonArray{1, 2, 3}}},
        *client);
    const std::optional<SampleFormat> format = client->imageSampleFormat(node, 0);
    QCOMPARE(format.has_value(), known);
    if (known) {
        QCOMPARE(int(format->type), type);
        QCOMPARE(format->channels, channels);
    }
    // The adapter answers with 1 and a layout even for type 9, so it is the client that rejects
    // the format. No buffer number appears, hence there is nothing to release.
    QCOMPARE(fixture.calls(QStringLiteral("vx_")),
        QStringList{"vx_extract_image_samples r1 #1 0 -> 1 layout"});
    QCOMPARE(fixture.outstandingBuffers(), 0);
}

void TestSampleExtraction::adaptersWithoutTheFunctions_data()
{
    QTest::addColumn<QString>("library");
    QTest::newRow("without both") << QStringLiteral(VEXADICT_FIXTURE_WITHOUT_SAMPLES);
    // Extraction alone is not enough: without the release function a buffer could never be given
    // back, so the client reports the whole feature as absent.
    QTest::newRow("without the release") << QStringLiteral(VEXADICT_FIXTURE_WITHOUT_SAMPLE_RELEASE);
}

void TestSampleExtraction::adaptersWithoutTheFunctions()
{
    QFETCH(QString, library);
    HalconAdapterClient older(library);
    QVERIFY(older.isLoaded());
    QVERIFY(!older.hasImageSamples());
    void *node = imageNode(QJsonObject{{"width", 1}, {"height", 1},
                               {"type", int(VxSampleType::UInt16)}, {"values", QJsonArray{7}}},
        older);
    QVERIFY(node);
    QVERIFY(!older.extractImageSamples(node, 0));
    QVERIFY(!older.imageSampleFormat(node, 0));
    // The ordinary image must still be readable through the same node.
    QVERIFY(older.extractImage(node, 0));
    // older is local and is destroyed on return, before cleanup runs, so the tree it parsed has to
    // be dropped here.
    root.reset();
}

QTEST_GUILESS_MAIN(TestSampleExtraction)
#include "tst_sampleextraction.moc"
