// The preview of stored samples: the readout of their values, the bytes shown under each
// display range, the export of what is shown, the release of the samples, and the display
// range control with its histogram.
#include "DisplayRangeControl.h"
#include "HistogramWidget.h"
#include "ImagePreviewWidget.h"
#include "SampleRenderer.h"
#include "SampleTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QtTest>

#include <limits>

using sampletest::makeSamples;

// Both types must be known to QVariant: the data tables carry them as columns that QFETCH reads
// back, and controlModes() takes a DisplayRange out of a recorded signal with
// value<DisplayRange>().
Q_DECLARE_METATYPE(VxSampleType)
Q_DECLARE_METATYPE(DisplayRange)

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Widget pixels per image pixel. Column c covers x from 10c to 10c + 9, so 10c + 5 lands well
// inside it; the literal coordinates 15 and 25 used with grab() mean columns 1 and 2.
constexpr int kZoom = 10;

void moveTo(QWidget *widget, const QPointF &position)
{
    QMouseEvent event(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    // sendEvent() delivers synchronously, so whatever the widget emits in answer has been recorded
    // by the time this returns. Neither the real cursor nor a shown window is needed.
    QApplication::sendEvent(widget, &event);
}

// The 8-bit image an adapter delivers for samples: stretched by their own range, with the
// pixels of outside marked transparent.
QImage adapterImage(const ImageSamples &samples, const QList<int> &outside = {})
{
    DisplayRangeSettings settings;
    settings.adoptSampleType(samples.type, samples.channels);
    const DisplayRange range = settings.resolve(SampleHistogram(samples));
    QImage image = renderSamples(samples, range, QImage());
    if (outside.isEmpty())
        return image;
    // Marking a pixel transparent needs an alpha channel, so the image is converted first. Without
    // outside pixels it keeps the format the renderer gave it.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    for (int x : outside)
        image.setPixelColor(x, 0, QColor(7, 7, 7, 0));
    return image;
}

} // namespace

// Qt Test runs each private slot as a test, fed row by row from the slot of the same name ending
// in _data where there is one. init() and cleanup() enclose every row, so each starts with a fresh
// preview widget and no samples, range or signals carry over. The plain private methods are
// helpers and are not run as tests. The tests of the control and the histogram build their own
// widgets and leave the shared one untouched.
class TestSamplePreview : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readout_data();
    void readout();
    void newRangeRepaintsAndReadsOut();
    void exportShowsDisplayedMapping();
    void samplesReleasedWithTheImage_data();
    void samplesReleasedWithTheImage();
    void samplesOfAnotherSizeAreNotUsed();
    void controlShownAboveEightBits_data();
    void controlShownAboveEightBits();
    void controlModes_data();
    void controlModes();
    void customEntry();
    void floatRangeReadsInFloatPrecision();
    void controlKeepsRangeForSameType();
    void histogramMarksRange();

private:
    void showSamples(const ImageSamples &samples, const QImage &image, const DisplayRange &range);
    QString readoutAt(int column);

    ImagePreviewWidget *preview = nullptr;
};

void TestSamplePreview::init()
{
    preview = new ImagePreviewWidget;
}

void TestSamplePreview::cleanup()
{
    // The widget has no parent, so nothing else would delete it.
    delete preview;
    preview = nullptr;
}

// One line of pixels at zoom 10, the first at the widget's corner.
void TestSamplePreview::showSamples(
    const ImageSamples &samples, const QImage &image, const DisplayRange &range)
{
    // The widget gets exactly ten times the image's size before the image is set: four samples
    // give 40 x 10. The image then fills it at zoom 10 with no offset.
    preview->resize(samples.width * kZoom, kZoom);
    preview->setSampleImage(
        image, samples.channels == 1, std::make_shared<const ImageSamples>(samples), range);
    // The other coordinates in these tests rest on this zoom and offset. A failed check here
    // returns only from this helper by default; the calling test still goes on, with its failure
    // recorded.
    QCOMPARE(preview->zoomFactor(), double(kZoom));
    QCOMPARE(preview->viewOffset(), QPointF(0, 0));
}

QString TestSamplePreview::readoutAt(int column)
{
    // A new spy for each call, so that a readout from an earlier move cannot be taken for this
    // one. If the move emits nothing, the returned text says so and the comparison fails legibly.
    QSignalSpy infoSpy(preview, &ImagePreviewWidget::pixelInfoChanged);
    moveTo(preview, QPointF(column * kZoom + 5, 5));
    return infoSpy.isEmpty() ? QStringLiteral("no readout") : infoSpy.last().at(0).toString();
}

void TestSamplePreview::readout_data()
{
    QTest::addColumn<VxSampleType>("type");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("outside");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    // These span the whole 16-bit range, so the stretch divides by 257: 32639 / 257 is exactly
    // 127.
    const QList<double> sixteen{32639, 0, 65535, 255};
    QTest::newRow("16-bit mid grey") << VxSampleType::UInt16 << sixteen << 1 << QList<int>{} << 0
                                     << QStringLiteral("(0, 0): gray 32639 \u2192 127");
    // The arrow and the displayed byte are left out where that byte equals the stored value, here
    // 0 and 0.
    QTest::newRow("16-bit shown as its own value")
        << VxSampleType::UInt16 << sixteen << 1 << QList<int>{} << 1
        << QStringLiteral("(1, 0): gray 0");
    // The range is that of the values, 0 to 4095, not of the type: 17 * 255 / 4095 is 1.06, shown
    // as 1. Over the full 16 bits it would be 0.
    const QList<double> twelve{0, 4095, 17};
    QTest::newRow("12-bit in 16") << VxSampleType::UInt16 << twelve << 1 << QList<int>{} << 2
                                  << QStringLiteral("(2, 0): gray 17 \u2192 1");
    // The offset from the low end counts: (-5 + 32768) * 255 / 65535 is 127.5 less a little, which
    // rounds to 127.
    QTest::newRow("signed 16-bit")
        << VxSampleType::Int16 << QList<double>{-32768, 32767, -5} << 1 << QList<int>{} << 2
        << QStringLiteral("(2, 0): gray -5 \u2192 127");
    // NaN and the infinities must not widen the range: it stays 0 to 1, and 0.7312 * 255 = 186.46
    // gives 186. The value passes through float first, and the readout must still print 0.7312 and
    // not the digits of the widened double.
    const QList<double> floats{0.0, 1.0, double(0.7312f), kNaN, kInf, -kInf};
    QTest::newRow("float") << VxSampleType::Float32 << floats << 1 << QList<int>{} << 2
                           << QStringLiteral("(2, 0): gray 0.7312 \u2192 186");
    QTest::newRow("float NaN") << VxSampleType::Float32 << floats << 1 << QList<int>{} << 3
                               << QStringLiteral("(3, 0): gray NaN \u2192 0");
    QTest::newRow("float +inf") << VxSampleType::Float32 << floats << 1 << QList<int>{} << 4
                                << QStringLiteral("(4, 0): gray inf \u2192 255");
    QTest::newRow("float -inf") << VxSampleType::Float32 << floats << 1 << QList<int>{} << 5
                                << QStringLiteral("(5, 0): gray -inf \u2192 0");
    QTest::newRow("8-bit reads as without samples")
        << VxSampleType::UInt8 << QList<double>{0, 128, 255} << 1 << QList<int>{} << 1
        << QStringLiteral("(1, 0): gray 128");
    // Values are listed pixel by pixel, three to each. One range serves all channels: with 0 to
    // 4095, 17 becomes 1.06 and 800 becomes 49.8, hence 1 and 50. A range per channel would
    // stretch them differently.
    QTest::newRow("16-bit colour")
        << VxSampleType::UInt16 << QList<double>{4095, 17, 800, 0, 0, 0} << 3 << QList<int>{} << 0
        << QStringLiteral("(0, 0): R 4095  G 17  B 800 \u2192 255, 1, 50");
    // For colour the arrow goes only when the displayed bytes agree with the stored values, as all
    // three do here.
    QTest::newRow("16-bit colour shown as its own values")
        << VxSampleType::UInt16 << QList<double>{4095, 17, 800, 0, 0, 0} << 3 << QList<int>{} << 1
        << QStringLiteral("(1, 0): R 0  G 0  B 0");
    // The sample stored in column 1 is an ordinary 0; the transparent pixel of the image alone
    // makes it read as outside.
    QTest::newRow("outside the domain") << VxSampleType::UInt16 << sixteen << 1 << QList<int>{1}
                                        << 1 << QStringLiteral("(1, 0): outside domain");
    QTest::newRow("inside a domain") << VxSampleType::UInt16 << sixteen << 1 << QList<int>{1} << 0
                                     << QStringLiteral("(0, 0): gray 32639 \u2192 127");
}

void TestSamplePreview::readout()
{
    QFETCH(VxSampleType, type);
    QFETCH(QList<double>, values);
    QFETCH(int, channels);
    QFETCH(QList<int>, outside);
    QFETCH(int, column);
    const ImageSamples samples = makeSamples(type, values, channels);
    const QImage image = adapterImage(samples, outside);
    DisplayRangeSettings settings;
    settings.adoptSampleType(type, channels);
    // The range is resolved the same way as in adapterImage(), so the image passed in and the
    // range passed with it describe the same mapping.
    showSamples(samples, image, settings.resolve(SampleHistogram(samples)));
    QTEST(readoutAt(column), "text");
}

void TestSamplePreview::newRangeRepaintsAndReadsOut()
{
    const ImageSamples samples = makeSamples(VxSampleType::UInt16, {0, 100, 2000, 4095});
    showSamples(samples, adapterImage(samples), {0, 4095});
    // Column 2 holds 2000: 2000 * 255 / 4095 is 124.5 and a little more, so 125.
    QCOMPARE(qGray(preview->grab().toImage().pixel(25, 5)), 125);
    // Only the range is passed, no new image, so the new bytes have to come from the stored
    // samples. 100 * 255 / 2000 = 12.75 gives 13, and 2000 now sits at the top with 255.
    preview->setDisplayRange({0, 2000});
    QCOMPARE(qGray(preview->grab().toImage().pixel(15, 5)), 13);
    QCOMPARE(qGray(preview->grab().toImage().pixel(25, 5)), 255);
    QCOMPARE(readoutAt(1), QStringLiteral("(1, 0): gray 100 \u2192 13"));
    // A range wider than the data works too: 4095 * 255 / 65535 = 15.93 gives 16.
    preview->setDisplayRange({0, 65535});
    QCOMPARE(readoutAt(3), QStringLiteral("(3, 0): gray 4095 \u2192 16"));
}

void TestSamplePreview::exportShowsDisplayedMapping()
{
    const ImageSamples samples = makeSamples(VxSampleType::UInt16, {0, 100, 2000, 4095});
    showSamples(samples, adapterImage(samples, {0}), {0, 4095});
    preview->setDisplayRange({0, 2000});
    // The snapshot has one pixel per sample, 4 x 1, whatever the zoom of the widget. The pixel
    // outside the domain must stay transparent even though the range changed after the image was
    // delivered.
    const QImage snapshot = preview->renderFlattenedSnapshot();
    QCOMPARE(snapshot.size(), QSize(4, 1));
    QCOMPARE(snapshot.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(snapshot.pixelColor(1, 0), QColor(13, 13, 13));
    QCOMPARE(snapshot.pixelColor(2, 0), QColor(255, 255, 255));
}

void TestSamplePreview::samplesReleasedWithTheImage_data()
{
    QTest::addColumn<int>("next");
    QTest::newRow("another image") << 0;
    QTest::newRow("a synthetic canvas") << 1;
    QTest::newRow("a message") << 2;
    QTest::newRow("nothing") << 3;
}

void TestSamplePreview::samplesReleasedWithTheImage()
{
    QFETCH(int, next);
    auto samples = std::make_shared<const ImageSamples>(
        makeSamples(VxSampleType::UInt16, {0, 100, 2000, 4095}));
    const std::weak_ptr<const ImageSamples> held = samples;
    // Rendered before the move below, which leaves the local pointer empty.
    const QImage image = adapterImage(*samples);
    // Moving hands over the test's own reference. With a copy kept here, the weak pointer could
    // not expire and the check of the release would fail.
    preview->setSampleImage(image, true, std::move(samples), {0, 4095});
    QVERIFY(preview->storedSamples());
    QSignalSpy releaseSpy(preview, &ImagePreviewWidget::storedSamplesReleased);
    if (next == 0)
        preview->setImage(QImage(4, 1, QImage::Format_Grayscale8), true);
    else if (next == 1)
        preview->setSyntheticCanvas(QSize(4, 1));
    else if (next == 2)
        preview->setMessage(QStringLiteral("No preview available"));
    else
        preview->clear();
    QCOMPARE(releaseSpy.count(), 1);
    QVERIFY(!preview->storedSamples());
    QVERIFY(held.expired()); // the one copy is gone with the image
    // With no samples left to release, a further clear() must not announce a release again.
    preview->clear();
    QCOMPARE(releaseSpy.count(), 1);
}

void TestSamplePreview::samplesOfAnotherSizeAreNotUsed()
{
    const ImageSamples samples = makeSamples(VxSampleType::UInt16, {0, 100, 2000, 4095});
    QImage image(3, 1, QImage::Format_Grayscale8);
    image.fill(9);
    preview->resize(30, 10);
    // Four samples against an image three pixels wide: the samples are refused, and the readout
    // falls back to the image. Column 0 reads 9 from the image, where the sample would have been
    // 0.
    preview->setSampleImage(image, true, std::make_shared<const ImageSamples>(samples), {0, 1});
    QVERIFY(!preview->storedSamples());
    QCOMPARE(readoutAt(0), QStringLiteral("(0, 0): gray 9"));
}

void TestSamplePreview::controlShownAboveEightBits_data()
{
    QTest::addColumn<VxSampleType>("type");
    QTest::addColumn<bool>("shown");
    QTest::newRow("8-bit") << VxSampleType::UInt8 << false;
    QTest::newRow("signed 8-bit") << VxSampleType::Int8 << false;
    QTest::newRow("16-bit") << VxSampleType::UInt16 << true;
    QTest::newRow("signed 16-bit") << VxSampleType::Int16 << true;
    QTest::newRow("32-bit") << VxSampleType::Int32 << true;
    QTest::newRow("float") << VxSampleType::Float32 << true;
}

void TestSamplePreview::controlShownAboveEightBits()
{
    QFETCH(VxSampleType, type);
    QFETCH(bool, shown);
    QWidget window;
    auto *control = new DisplayRangeControl(&window);
    // isVisible() is true only when every ancestor is shown as well, so this test needs a window
    // that is really on screen.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    control->showSamples(makeSamples(type, {0, 1, 2}));
    QCOMPARE(control->isVisible(), shown);
    control->hideSamples();
    QVERIFY(!control->isVisible());
}

void TestSamplePreview::controlModes_data()
{
    QTest::addColumn<VxSampleType>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<DisplayRange>("range");
    const VxSampleType u16 = VxSampleType::UInt16;
    QTest::newRow("auto") << u16 << int(DisplayRangeMode::Auto) << DisplayRange{0, 999};
    QTest::newRow("full") << u16 << int(DisplayRangeMode::FullRange) << DisplayRange{0, 65535};
    // Of the 1000 values 0 to 999, 4 is the 5th smallest and 994 the 995th: the ranks at 0.5 and
    // 99.5 percent.
    QTest::newRow("percentile") << u16 << int(DisplayRangeMode::Percentile) << DisplayRange{4, 994};
    QTest::newRow("custom keeps the range in force")
        << u16 << int(DisplayRangeMode::Custom) << DisplayRange{0, 999};
    QTest::newRow("signed full") << VxSampleType::Int16 << int(DisplayRangeMode::FullRange)
                                 << DisplayRange{-32768, 32767};
}

void TestSamplePreview::controlModes()
{
    QFETCH(VxSampleType, type);
    QFETCH(int, mode);
    QFETCH(DisplayRange, range);
    QList<double> values;
    for (int i = 0; i < 1000; ++i)
        values.append(i);
    QWidget parent; // unshown, so that showing the control opens no window
    DisplayRangeControl control(&parent);
    QCOMPARE(control.showSamples(makeSamples(type, values)), (DisplayRange{0, 999}));
    auto *combo = control.findChild<QComboBox *>(QStringLiteral("displayRangeModeComboBox"));
    QVERIFY(combo);
    QSignalSpy rangeSpy(&control, &DisplayRangeControl::rangeChanged);
    const int index = combo->findData(mode);
    combo->setCurrentIndex(index);
    // Setting the index from code does not emit activated(), which QComboBox sends for a user's
    // choice, so the test emits it.
    emit combo->activated(index);
    QCOMPARE(control.mode(), DisplayRangeMode(mode));
    QCOMPARE(control.currentRange(), range);
    // The signal reports a changed range, not a changed mode: choosing Auto or Custom leaves 0 to
    // 999 in force and stays silent.
    QCOMPARE(rangeSpy.count(), range == DisplayRange({0, 999}) ? 0 : 1);
    if (!rangeSpy.isEmpty())
        QCOMPARE(rangeSpy.at(0).at(0).value<DisplayRange>(), range);
    auto *low = control.findChild<QLineEdit *>(QStringLiteral("displayRangeLowEdit"));
    auto *high = control.findChild<QLineEdit *>(QStringLiteral("displayRangeHighEdit"));
    // QString::number() gives six significant digits by default, enough for the ends used here,
    // such as -32768 and 65535.
    QCOMPARE(low->text(), QString::number(range.low));
    QCOMPARE(high->text(), QString::number(range.high));
}

void TestSamplePreview::customEntry()
{
    QWidget parent; // unshown, so that showing the control opens no window
    DisplayRangeControl control(&parent);
    control.showSamples(makeSamples(VxSampleType::Float32, {0.0, 0.5, 1.0}));
    auto *combo = control.findChild<QComboBox *>(QStringLiteral("displayRangeModeComboBox"));
    // A float image has no full range of its type to offer.
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    QVERIFY(!model->item(combo->findData(int(DisplayRangeMode::FullRange)))->isEnabled());
    auto *low = control.findChild<QLineEdit *>(QStringLiteral("displayRangeLowEdit"));
    auto *high = control.findChild<QLineEdit *>(QStringLiteral("displayRangeHighEdit"));
    QCOMPARE(high->text(), QStringLiteral("1"));
    QCOMPARE(low->text(), QStringLiteral("0"));
    QSignalSpy rangeSpy(&control, &DisplayRangeControl::rangeChanged);
    high->setText(QStringLiteral("0.25"));
    // setText() does not emit editingFinished(), so the end of the user's entry is imitated.
    // Typing a limit alone switches the mode to Custom, and the combo box has to follow.
    emit high->editingFinished();
    QCOMPARE(control.mode(), DisplayRangeMode::Custom);
    QCOMPARE(combo->currentData().toInt(), int(DisplayRangeMode::Custom));
    QCOMPARE(rangeSpy.count(), 1);
    QCOMPARE(control.currentRange(), (DisplayRange{0, 0.25}));
    // What is no number brings back the range in force.
    low->setText(QStringLiteral("-"));
    emit low->editingFinished();
    // Still the one signal of the first entry: a rejected text changes no range.
    QCOMPARE(rangeSpy.count(), 1);
    QCOMPARE(low->text(), QStringLiteral("0"));
}

void TestSamplePreview::floatRangeReadsInFloatPrecision()
{
    QWidget parent;
    DisplayRangeControl control(&parent);
    // As a float, 0.1 is stored as about 0.100000001 when widened to double. The fields must show
    // the short text that identifies the float, not those extra digits.
    control.showSamples(makeSamples(VxSampleType::Float32, {0.1, 0.7312}));
    auto *low = control.findChild<QLineEdit *>(QStringLiteral("displayRangeLowEdit"));
    auto *high = control.findChild<QLineEdit *>(QStringLiteral("displayRangeHighEdit"));
    QCOMPARE(low->text(), QStringLiteral("0.1"));
    QCOMPARE(high->text(), QStringLiteral("0.7312"));
}

void TestSamplePreview::controlKeepsRangeForSameType()
{
    QWidget parent; // unshown, so that showing the control opens no window
    DisplayRangeControl control(&parent);
    control.showSamples(makeSamples(VxSampleType::UInt16, {0, 4095}));
    auto *high = control.findChild<QLineEdit *>(QStringLiteral("displayRangeHighEdit"));
    high->setText(QStringLiteral("1000"));
    emit high->editingFinished();
    // The next frame of the sequence is shown under the same mapping, even after a step
    // through something without samples.
    control.hideSamples();
    // In Auto these samples would give 10 to 60000, so 0 to 1000 shows that the custom range
    // outlived both hideSamples() and the new data.
    QCOMPARE(control.showSamples(makeSamples(VxSampleType::UInt16, {10, 60000})),
        (DisplayRange{0, 1000}));
    QCOMPARE(control.mode(), DisplayRangeMode::Custom);
    // Another type starts from Auto, and so does the first type again afterwards.
    QCOMPARE(
        control.showSamples(makeSamples(VxSampleType::Float32, {-1, 3})), (DisplayRange{-1, 3}));
    QCOMPARE(control.mode(), DisplayRangeMode::Auto);
    // The custom limit of 1000 is not remembered across the change of type.
    QCOMPARE(control.showSamples(makeSamples(VxSampleType::UInt16, {10, 60000})),
        (DisplayRange{10, 60000}));
}

void TestSamplePreview::histogramMarksRange()
{
    HistogramWidget histogram;
    histogram.resize(200, 40);
    // Parentheses matter: this is fifty copies of 100, while braces would make a list of the two
    // numbers 50 and 100.
    QList<double> values(50, 100.0);
    values.append(300.0);
    histogram.setHistogram(SampleHistogram(makeSamples(VxSampleType::UInt16, values)));
    histogram.setRange({150, 250});
    // The axis runs from the smallest to the largest value and leaves one pixel free at each side:
    // at a width of 200, 100 to 300 spans x = 1 to 198, which is 197 pixels.
    QCOMPARE(histogram.positionOf(100), 1.0);
    QCOMPARE(histogram.positionOf(300), 198.0);
    const QImage shot = histogram.grab().toImage();
    const QRgb base = histogram.palette().color(QPalette::Base).rgb();
    // The markers at the range's ends, a bar for each value, shade outside the range.
    QCOMPARE(shot.pixel(50, 20), qRgb(30, 90, 220)); // 1 + 197 / 4, rounded down
    QCOMPARE(shot.pixel(149, 20), qRgb(220, 60, 30)); // 1 + 197 * 3 / 4, rounded up
    // Row 35 of 40 is close to the bottom, where even a short bar reaches.
    QVERIFY(qGray(shot.pixel(1, 35)) < 100); // the bar of the 50 values of 100
    QVERIFY(qGray(shot.pixel(198, 35)) < 100); // the bar of the one value of 300
    QVERIFY(qGray(shot.pixel(1, 3)) < qGray(base)); // above the shorter bar, shaded
    // x = 100 stands for a value of about 200, which no sample has and which lies between 150 and
    // 250.
    QCOMPARE(shot.pixel(100, 20), base); // inside the range: neither bar nor shade
    // The taller bar is the one of more values.
    int tallFirst = 0;
    int tallLast = 0;
    // Dark pixels are counted down each bar's column. Only the order of the heights is checked, so
    // the scale of the bars is left open.
    for (int y = 0; y < 40; ++y) {
        tallFirst += qGray(shot.pixel(1, y)) < 100 ? 1 : 0;
        tallLast += qGray(shot.pixel(198, y)) < 100 ? 1 : 0;
    }
    QVERIFY(tallFirst > tallLast);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestSamplePreview)
#include "tst_samplepreview.moc"
