// The widget-free display of stored samples: value texts, histograms, display ranges and the
// bytes each range gives.
#include "DisplayRange.h"
#include "SampleHistogram.h"
#include "SampleRenderer.h"
#include "SampleTestSupport.h"

#include <QtTest>

#include <cmath>
#include <limits>

using sampletest::makeSamples;

// Checks the path from stored samples to displayed bytes without any widget. Samples built from
// plain numbers go into a SampleHistogram, DisplayRangeSettings resolves its mode against that
// histogram to a DisplayRange, and renderSamples maps the samples through the range into a QImage.
// The settings keep state between images, so a sample type has to be adopted before a mode is set.
// Further tests look at single stages: value texts, bin counts, percentiles, full ranges, colour
// and domain layout, and samples that yield no image.
Q_DECLARE_METATYPE(VxSampleType)
Q_DECLARE_METATYPE(DisplayRangeMode)

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Reads only the first line at one byte per pixel, so it suits Format_Grayscale8 images of a
// single line, such as those the tests get from makeSamples.
QList<int> grayBytes(const QImage &image)
{
    QList<int> bytes;
    for (int x = 0; x < image.width(); ++x)
        bytes.append(image.constScanLine(0)[x]);
    return bytes;
}

// Gives 0 to count - 1 in ascending order, so that a value's rank is the value plus one.
QList<double> counting(int count)
{
    QList<double> values;
    for (int i = 0; i < count; ++i)
        values.append(i);
    return values;
}

} // namespace

class TestSampleMapping : public QObject
{
    Q_OBJECT

private slots:
    void valueText_data();
    void valueText();
    void displayedBytes_data();
    void displayedBytes();
    void histogramCounts_data();
    void histogramCounts();
    void histogramCountsNonFiniteApart();
    void percentileOfFloats();
    void rangeKeptForSameTypeOnly_data();
    void rangeKeptForSameTypeOnly();
    void fullRangeOnlyForIntegers();
    void colourAndDomainLayout();
    void incompleteSamplesGiveNoImage();
};

void TestSampleMapping::valueText_data()
{
    QTest::addColumn<VxSampleType>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("uint16") << VxSampleType::UInt16 << 32639.0 << "32639";
    QTest::newRow("int16 negative") << VxSampleType::Int16 << -5.0 << "-5";
    // 4294967295 lies beyond a signed 32-bit integer, so the text must not be made through one.
    QTest::newRow("uint32 largest") << VxSampleType::UInt32 << 4294967295.0 << "4294967295";
    // Widened to double, 0.7312f is no longer exactly 0.7312. The type tells the formatter to look
    // for the shortest text that identifies the float, not the double.
    QTest::newRow("float shortest") << VxSampleType::Float32 << double(0.7312f) << "0.7312";
    QTest::newRow("double shortest") << VxSampleType::Float64 << 0.1 << "0.1";
    QTest::newRow("NaN") << VxSampleType::Float32 << kNaN << "NaN";
    QTest::newRow("+inf") << VxSampleType::Float32 << kInf << "inf";
    QTest::newRow("-inf") << VxSampleType::Float64 << -kInf << "-inf";
}

void TestSampleMapping::valueText()
{
    QFETCH(VxSampleType, type);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(sampleValueText(value, type), text);
}

// Inside the range a byte is (value - low) * 255 / (high - low), rounded to nearest; values
// outside are clamped to 0 or 255. In the first row 2000 * 255 / 4095 = 124.5 and a little more,
// which gives 125.
void TestSampleMapping::displayedBytes_data()
{
    QTest::addColumn<VxSampleType>("type");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<DisplayRangeMode>("mode");
    QTest::addColumn<double>("customLow");
    QTest::addColumn<double>("customHigh");
    QTest::addColumn<QList<int>>("bytes");

    const QList<double> twelveBit{0, 100, 2000, 4095};
    QTest::newRow("12-bit in 16, auto: its own 0..4095")
        << VxSampleType::UInt16 << twelveBit << DisplayRangeMode::Auto << 0.0 << 0.0
        << QList<int>{0, 6, 125, 255};
    // Over the full range 65535 / 255 = 257 values share a step, so 4095 reaches only 16 and the
    // image looks nearly black.
    QTest::newRow("12-bit in 16, full: 0..65535")
        << VxSampleType::UInt16 << twelveBit << DisplayRangeMode::FullRange << 0.0 << 0.0
        << QList<int>{0, 0, 8, 16};
    // 100 * 255 / 2000 = 12.75 rounds to 13, and 4095 lies above the upper end, so it is clamped
    // to 255.
    QTest::newRow("12-bit in 16, custom 0..2000")
        << VxSampleType::UInt16 << twelveBit << DisplayRangeMode::Custom << 0.0 << 2000.0
        << QList<int>{0, 13, 255, 255};
    // Limits given in reverse are put in order, so the bytes match the row above instead of being
    // inverted.
    QTest::newRow("12-bit in 16, custom given high first")
        << VxSampleType::UInt16 << twelveBit << DisplayRangeMode::Custom << 2000.0 << 0.0
        << QList<int>{0, 13, 255, 255};
    QTest::newRow("16-bit mid grey, full")
        << VxSampleType::UInt16 << QList<double>{32639, 65535} << DisplayRangeMode::FullRange << 0.0
        << 0.0 << QList<int>{127, 255};
    // 0.5 % of 1000 values is the fifth smallest (4), 99.5 % the 995th (994).
    QTest::newRow("16-bit, percentile 4..994")
        << VxSampleType::UInt16 << counting(1000) << DisplayRangeMode::Percentile << 0.0 << 0.0
        << [] {
               QList<int> bytes;
               // The range is 990 wide. The value 499 gives 495 * 255 / 990 = 127.5 and so 128,
               // while everything up to 4 is black and everything from 994 is white.
               for (int v = 0; v < 1000; ++v)
                   bytes.append(v <= 4 ? 0 : v >= 994 ? 255 : int((v - 4) * 255.0 / 990 + 0.5));
               return bytes;
           }();
    const QList<double> signedValues{-32768, -100, 0, 32767};
    // The lowest value is the origin, so 0 lies 32768 above it: 32768 / 257 is just over 127.5 and
    // becomes 128, while -100 gives 127.
    QTest::newRow("int16, auto") << VxSampleType::Int16 << signedValues << DisplayRangeMode::Auto
                                 << 0.0 << 0.0 << QList<int>{0, 127, 128, 255};
    QTest::newRow("int16, custom -100..100")
        << VxSampleType::Int16 << QList<double>{-32768, -100, 50, 32767} << DisplayRangeMode::Custom
        << -100.0 << 100.0 << QList<int>{0, 0, 191, 255};
    // Non-finite values stay out of the range; +inf shows white, -inf and NaN black.
    const QList<double> floats{0.0, 0.25, 1.0, kNaN, kInf, -kInf};
    QTest::newRow("float, auto 0..1") << VxSampleType::Float32 << floats << DisplayRangeMode::Auto
                                      << 0.0 << 0.0 << QList<int>{0, 64, 255, 0, 255, 0};
    QTest::newRow("float, custom 0..0.5")
        << VxSampleType::Float32 << floats << DisplayRangeMode::Custom << 0.0 << 0.5
        << QList<int>{0, 128, 255, 0, 255, 0};
    QTest::newRow("double, auto -1..1")
        << VxSampleType::Float64 << QList<double>{-1.0, 0.0, 1.0} << DisplayRangeMode::Auto << 0.0
        << 0.0 << QList<int>{0, 128, 255};
    QTest::newRow("int32, auto") << VxSampleType::Int32 << QList<double>{-1000000, 0, 1000000}
                                 << DisplayRangeMode::Auto << 0.0 << 0.0 << QList<int>{0, 128, 255};
    QTest::newRow("int8, auto") << VxSampleType::Int8 << QList<double>{-128, 0, 127}
                                << DisplayRangeMode::Auto << 0.0 << 0.0 << QList<int>{0, 128, 255};
    // Byte images keep their values under Auto, as they show without stored samples.
    QTest::newRow("uint8, auto keeps values")
        << VxSampleType::UInt8 << QList<double>{17, 100, 200} << DisplayRangeMode::Auto << 0.0
        << 0.0 << QList<int>{17, 100, 200};
    // Minimum and maximum coincide, which leaves a range of width zero. It must give black without
    // a division by that width.
    QTest::newRow("constant image, auto")
        << VxSampleType::UInt16 << QList<double>{700, 700} << DisplayRangeMode::Auto << 0.0 << 0.0
        << QList<int>{0, 0};
}

void TestSampleMapping::displayedBytes()
{
    QFETCH(VxSampleType, type);
    QFETCH(QList<double>, values);
    QFETCH(DisplayRangeMode, mode);
    QFETCH(double, customLow);
    QFETCH(double, customHigh);
    QFETCH(QList<int>, bytes);

    const ImageSamples samples = makeSamples(type, values);
    DisplayRangeSettings settings;
    // Adopting comes first, because taking on a new sample type returns the settings to Auto and
    // would undo a mode set earlier.
    settings.adoptSampleType(type, 1);
    // setCustom stores the two limits and also switches the mode to Custom, so setMode is not
    // needed on that path.
    if (mode == DisplayRangeMode::Custom)
        settings.setCustom(customLow, customHigh);
    else
        settings.setMode(mode);
    const DisplayRange range = settings.resolve(SampleHistogram(samples));
    // The null image stands for no domain, which is why the result is plain grayscale without
    // alpha.
    const QImage image = renderSamples(samples, range, QImage());
    QCOMPARE(image.format(), QImage::Format_Grayscale8);
    QCOMPARE(grayBytes(image), bytes);
}

void TestSampleMapping::histogramCounts_data()
{
    QTest::addColumn<VxSampleType>("type");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::newRow("uint16") << VxSampleType::UInt16 << QList<double>{5, 5, 7} << 5.0 << 2 << 5.0
                            << 7.0;
    QTest::newRow("uint16 other bin")
        << VxSampleType::UInt16 << QList<double>{5, 5, 7} << 7.0 << 1 << 5.0 << 7.0;
    // Negative values need an offset before they can serve as a bin index; this row and the next
    // check -1 and the very lowest value, -32768.
    QTest::newRow("int16 negative")
        << VxSampleType::Int16 << QList<double>{-1, -1, 3, -32768} << -1.0 << 2 << -32768.0 << 3.0;
    QTest::newRow("int16 lowest") << VxSampleType::Int16 << QList<double>{-1, -1, 3, -32768}
                                  << -32768.0 << 1 << -32768.0 << 3.0;
    QTest::newRow("int8") << VxSampleType::Int8 << QList<double>{-128, 127, 127} << 127.0 << 2
                          << -128.0 << 127.0;
    QTest::newRow("float") << VxSampleType::Float32 << QList<double>{0, 0.5, 1, 1} << 1.0 << 2
                           << 0.0 << 1.0;
    // 4000000000 does not fit a signed 32-bit integer, so both the bins and the maximum have to
    // cope with the unsigned range.
    QTest::newRow("uint32") << VxSampleType::UInt32 << QList<double>{10, 4000000000.0, 10} << 10.0
                            << 2 << 10.0 << 4000000000.0;
}

void TestSampleMapping::histogramCounts()
{
    QFETCH(VxSampleType, type);
    QFETCH(QList<double>, values);
    QFETCH(double, value);
    QFETCH(int, count);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    const SampleHistogram histogram(makeSamples(type, values));
    // Looks up the count through binOf, so the test does not depend on how the bins are laid out
    // for a type.
    QCOMPARE(histogram.counts().at(size_t(histogram.binOf(value))), quint64(count));
    QCOMPARE(histogram.minimum(), minimum);
    QCOMPARE(histogram.maximum(), maximum);
    QCOMPARE(histogram.finiteCount(), quint64(values.size()));
    // The bins must add up to the number of values: each one is counted once, and none falls off
    // at the edges.
    quint64 total = 0;
    for (quint64 c : histogram.counts())
        total += c;
    QCOMPARE(total, quint64(values.size()));
}

// The seven values split into three finite ones, two NaN and one infinity of each sign. Only the
// finite ones may shape the minimum, the maximum and the bins, since an infinite end would leave
// no usable bin width.
void TestSampleMapping::histogramCountsNonFiniteApart()
{
    const SampleHistogram histogram(
        makeSamples(VxSampleType::Float32, {0.0, 0.5, 1.0, kNaN, kNaN, kInf, -kInf}));
    QCOMPARE(histogram.finiteCount(), quint64(3));
    QCOMPARE(histogram.nanCount(), quint64(2));
    QCOMPARE(histogram.positiveInfinityCount(), quint64(1));
    QCOMPARE(histogram.negativeInfinityCount(), quint64(1));
    QCOMPARE(histogram.minimum(), 0.0);
    QCOMPARE(histogram.maximum(), 1.0);
    QCOMPARE(histogram.counts().size(), size_t(SampleHistogram::kFloatBins));
    QCOMPARE(histogram.binOf(0.5), SampleHistogram::kFloatBins / 2);
    QCOMPARE(histogram.counts().at(SampleHistogram::kFloatBins / 2), quint64(1));
    // By proportion the maximum 1.0 would land at index kFloatBins, one past the end, so it is
    // counted in the last bin.
    QCOMPARE(histogram.counts().back(), quint64(1));
}

// Among 10002 values the single outlier is about 0.01 % of the data, too small a share to pull the
// high percentile towards it, although the maximum does follow it.
void TestSampleMapping::percentileOfFloats()
{
    QList<double> values;
    for (int i = 0; i <= 10000; ++i)
        values.append(i / 10000.0);
    values.append(1e30); // one outlier must not widen the percentile range
    const SampleHistogram histogram(makeSamples(VxSampleType::Float64, values));
    QCOMPARE(histogram.maximum(), 1e30);
    // All ordinary values share the first bin of a range stretched by the outlier, so the
    // percentiles are interpolated within it and stay below it.
    QVERIFY(histogram.percentile(kLowPercentile) < histogram.percentile(kHighPercentile));
    // The minimum is 0, so this bound is the upper edge of the first bin.
    QVERIFY(histogram.percentile(kHighPercentile) < 1e30 / SampleHistogram::kFloatBins);
}

void TestSampleMapping::rangeKeptForSameTypeOnly_data()
{
    QTest::addColumn<VxSampleType>("nextType");
    QTest::addColumn<int>("nextChannels");
    QTest::addColumn<bool>("kept");
    QTest::newRow("same type") << VxSampleType::UInt16 << 1 << true;
    QTest::newRow("other type") << VxSampleType::Float32 << 1 << false;
    // Int16 has the same size as UInt16 but another value range, so limits chosen for one are not
    // carried over to the other.
    QTest::newRow("signed") << VxSampleType::Int16 << 1 << false;
    QTest::newRow("other channels") << VxSampleType::UInt16 << 3 << false;
}

void TestSampleMapping::rangeKeptForSameTypeOnly()
{
    QFETCH(VxSampleType, nextType);
    QFETCH(int, nextChannels);
    QFETCH(bool, kept);
    DisplayRangeSettings settings;
    // The first adoption returns false because there is no earlier type whose range could be kept.
    QVERIFY(!settings.adoptSampleType(VxSampleType::UInt16, 1));
    settings.setCustom(100, 900);
    QCOMPARE(settings.adoptSampleType(nextType, nextChannels), kept);
    // The histogram is built from one channel in all rows; the change of channels reaches the
    // settings through adoptSampleType alone.
    const SampleHistogram histogram(makeSamples(nextType, {0, 10, 20}, 1));
    const DisplayRange range = settings.resolve(histogram);
    if (kept) {
        QCOMPARE(settings.mode(), DisplayRangeMode::Custom);
        // The custom limits survive even though the values 0 to 20 all lie below them. After a
        // reset, Auto takes 0..20 from the histogram instead.
        QCOMPARE(range, (DisplayRange{100, 900}));
    } else {
        QCOMPARE(settings.mode(), DisplayRangeMode::Auto);
        QCOMPARE(range, (DisplayRange{0, 20}));
    }
}

void TestSampleMapping::fullRangeOnlyForIntegers()
{
    // fullRangeOf returns an optional that is empty for floating types, which have no natural full
    // range to show. The integer limits, up to 4294967295, are exact in a double.
    QCOMPARE(*fullRangeOf(VxSampleType::UInt16), (DisplayRange{0, 65535}));
    QCOMPARE(*fullRangeOf(VxSampleType::Int16), (DisplayRange{-32768, 32767}));
    QCOMPARE(*fullRangeOf(VxSampleType::UInt32), (DisplayRange{0, 4294967295.0}));
    QVERIFY(!fullRangeOf(VxSampleType::Float32));
    QVERIFY(!fullRangeOf(VxSampleType::Float64));
    // Asked for anyway, a float image falls back to its own range.
    DisplayRangeSettings settings;
    settings.adoptSampleType(VxSampleType::Float32, 1);
    // Set after the adoption, which would otherwise put the mode back to Auto and leave the
    // fallback untested.
    settings.setMode(DisplayRangeMode::FullRange);
    QCOMPARE(settings.resolve(SampleHistogram(makeSamples(VxSampleType::Float32, {2, 4}))),
        (DisplayRange{2, 4}));
}

void TestSampleMapping::colourAndDomainLayout()
{
    // Six values with three channels make two pixels, and one range serves all channels: in the
    // first pixel 4095 gives 255, 17 gives 1.06 and so 1, and 800 gives 49.8 and so 50.
    const ImageSamples rgb = makeSamples(VxSampleType::UInt16, {4095, 17, 800, 0, 4095, 0}, 3);
    const QImage colour = renderSamples(rgb, {0, 4095}, QImage());
    QCOMPARE(colour.format(), QImage::Format_RGB888);
    QCOMPARE(colour.pixelColor(0, 0), QColor(255, 1, 50));
    QCOMPARE(colour.pixelColor(1, 0), QColor(0, 255, 0));

    // The adapter's image marks the second pixel outside the domain: it stays transparent.
    QImage domain(2, 1, QImage::Format_RGBA8888);
    // Only the alpha of the domain image matters. The colour 9 is there to show up in the result
    // if it were taken over by mistake.
    domain.setPixelColor(0, 0, QColor(9, 9, 9, 255));
    domain.setPixelColor(1, 0, QColor(9, 9, 9, 0));
    const QImage gray
        = renderSamples(makeSamples(VxSampleType::UInt16, {1000, 2000}), {0, 2000}, domain);
    // Grayscale8 cannot hold transparency, so a gray image with a domain comes out as RGBA. Its
    // first pixel is 1000 * 255 / 2000 = 127.5, rounded to 128.
    QCOMPARE(gray.format(), QImage::Format_RGBA8888);
    QCOMPARE(gray.pixelColor(0, 0), QColor(128, 128, 128, 255));
    QCOMPARE(gray.pixelColor(1, 0).alpha(), 0);
    const QImage colourInDomain = renderSamples(rgb, {0, 4095}, domain);
    QCOMPARE(colourInDomain.pixelColor(0, 0), QColor(255, 1, 50, 255));
    QCOMPARE(colourInDomain.pixelColor(1, 0).alpha(), 0);
}

void TestSampleMapping::incompleteSamplesGiveNoImage()
{
    ImageSamples samples = makeSamples(VxSampleType::UInt16, {1, 2, 3, 4});
    // Four 16-bit samples need 8 bytes; with 7 the last one is cut in half, and the renderer must
    // return a null image rather than read past the end.
    samples.data.chop(1);
    QVERIFY(renderSamples(samples, {0, 4}, QImage()).isNull());
    samples = makeSamples(VxSampleType::UInt16, {1, 2, 3, 4});
    // The description now claims two channels for four pixels, which would take 16 bytes, while
    // the data still holds 8.
    samples.channels = 2;
    QVERIFY(renderSamples(samples, {0, 4}, QImage()).isNull());
}

QTEST_GUILESS_MAIN(TestSampleMapping)
#include "tst_samplemapping.moc"
