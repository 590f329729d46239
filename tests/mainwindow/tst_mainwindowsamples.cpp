// Images of stored samples in the window: the readout, the display range kept while stepping
// through a folder or a bundle of the same type and reset for another type, the export of the
// displayed mapping, the release of the samples, and an adapter without stored samples.
#include "DisplayRangeControl.h"
#include "FixtureControl.h"
#include "HalconAdapterClient.h"
#include "ImagePreviewWidget.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A 4 x 4 image of one value, with low in the top-left and high in the bottom-right corner,
// so that its own range is low..high and the centre pixel (2, 2) reads value.
QImage greyImage16(quint16 value, quint16 low, quint16 high)
{
    QImage image(4, 4, QImage::Format_Grayscale16);
    for (int y = 0; y < 4; ++y) {
        auto *line = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < 4; ++x)
            line[x] = value;
    }
    // The corners are set after the fill, which would otherwise overwrite them. value has to lie
    // between low and high for the image's range to be low..high.
    reinterpret_cast<quint16 *>(image.scanLine(0))[0] = low;
    reinterpret_cast<quint16 *>(image.scanLine(3))[3] = high;
    return image;
}

} // namespace

// The tests save or describe small images, open them and step with the window's own actions, then
// judge the result by readout(): the stored value and, behind the arrow, the grey level from 0 to
// 255 it is shown as.
class TestMainWindowSamples : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rangeKeptAcrossSameTypeFiles();
    void byteImageBetweenIsATypeChange();
    void rangeKeptAcrossBundleSteps();
    void exportUsesDisplayedMapping();
    void samplesReleasedWhenNotShown();
    void fixtureSamplesThroughTheWindow_data();
    void fixtureSamplesThroughTheWindow();
    void adapterWithoutSamplesReadsAsBefore_data();
    void adapterWithoutSamplesReadsAsBefore();

private:
    void openWindow(const QString &adapter);
    QString save(const QString &name, const QImage &image);
    QString readout();
    void setCustomHigh(const QString &text);
    QAction *action(const char *name) const;
    DisplayRangeControl *control() const { return window->displayRangeControl; }

    // Declared before the window, so it is destroyed after it.
    FixtureControl fixture;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainWindow> window;
};

void TestMainWindowSamples::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Tests for another adapter call openWindow() again, which replaces this window.
    openWindow(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
}

void TestMainWindowSamples::cleanup()
{
    // Destroying the window releases the sample buffers it still holds, so the faults are checked
    // after that and before the counters are reset.
    window.reset();
    QCOMPARE(fixture.faults(), 0);
    fixture.reset();
    dir.reset();
}

void TestMainWindowSamples::openWindow(const QString &adapter)
{
    window = std::make_unique<MainWindow>(adapter);
    window->resize(1200, 800);
    window->show();
    // readout() works from the preview's size on screen, so the window has to be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

QString TestMainWindowSamples::save(const QString &name, const QImage &image)
{
    const QString path = dir->filePath(name);
    // The suffix picks the file format. An empty string reports a failed save.
    return image.save(path) ? path : QString();
}

// The readout at the preview's centre, which a 4 x 4 image fitted to it puts at pixel (2, 2).
QString TestMainWindowSamples::readout()
{
    ImagePreviewWidget &preview = *window->imagePreview;
    QSignalSpy spy(&preview, &ImagePreviewWidget::pixelInfoChanged);
    // The exact centre of the fitted image is the corner shared by pixels (1, 1) and (2, 2); one
    // step right and down lands in (2, 2).
    const QPointF centre(preview.width() / 2.0 + 1, preview.height() / 2.0 + 1);
    QMouseEvent move(QEvent::MouseMove, centre, preview.mapToGlobal(centre), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the spy already holds the signal when it returns. If no
    // signal came, the result is an empty string.
    QApplication::sendEvent(&preview, &move);
    return spy.isEmpty() ? QString() : spy.last().at(0).toString();
}

void TestMainWindowSamples::setCustomHigh(const QString &text)
{
    auto *high = control()->findChild<QLineEdit *>(QStringLiteral("displayRangeHighEdit"));
    QVERIFY(high);
    auto *low = control()->findChild<QLineEdit *>(QStringLiteral("displayRangeLowEdit"));
    // Both fields are filled in before the signal is emitted by hand, since setText() does not
    // emit editingFinished(). The custom range is then 0 to the given text.
    low->setText(QStringLiteral("0"));
    high->setText(text);
    emit high->editingFinished();
}

QAction *TestMainWindowSamples::action(const char *name) const
{
    return window->findChild<QAction *>(QString::fromLatin1(name));
}

void TestMainWindowSamples::rangeKeptAcrossSameTypeFiles()
{
    // The names fix the order in which the next-file action is expected to visit the images: grey,
    // grey, colour, grey.
    QVERIFY(!save("a.png", greyImage16(1000, 0, 4000)).isEmpty());
    QVERIFY(!save("b.png", greyImage16(3000, 0, 60000)).isEmpty());
    QImage colour(4, 4, QImage::Format_RGBX64);
    colour.fill(QColor::fromRgba64(3000, 3000, 3000));
    QVERIFY(!save("c.png", colour).isEmpty());
    QVERIFY(!save("d.png", greyImage16(3000, 0, 60000)).isEmpty());

    window->openPath(dir->filePath("a.png"));
    QVERIFY(control()->isVisible());
    QCOMPARE(control()->mode(), DisplayRangeMode::Auto);
    // Auto maps the image's own range 0..4000 to 0..255: 1000 * 255 / 4000 = 63.75, shown as 64.
    QCOMPARE(readout(), QStringLiteral("(2, 2): gray 1000 \u2192 64"));
    setCustomHigh(QStringLiteral("3000"));
    QCOMPARE(control()->mode(), DisplayRangeMode::Custom);
    // Under 0..3000 the same pixel gives 1000 * 255 / 3000 = 85.
    QCOMPARE(readout(), QStringLiteral("(2, 2): gray 1000 \u2192 85"));

    // The next 16-bit grey image is shown under the same mapping, not under its own 0..60000.
    action("nextFileAction")->trigger();
    QCOMPARE(control()->mode(), DisplayRangeMode::Custom);
    QCOMPARE(control()->currentRange(), (DisplayRange{0, 3000}));
    // 3000 is the top of the kept range, hence 255; the image's own range would give 13.
    QCOMPARE(readout(), QStringLiteral("(2, 2): gray 3000 \u2192 255"));

    // A colour image is another type: Auto again, and so for the grey image after it.
    action("nextFileAction")->trigger();
    QVERIFY(control()->isVisible());
    QCOMPARE(control()->mode(), DisplayRangeMode::Auto);
    action("nextFileAction")->trigger();
    QCOMPARE(control()->mode(), DisplayRangeMode::Auto);
    // 3000 * 255 / 60000 = 12.75, shown as 13. A result of 255 would mean that the custom range
    // had outlived the colour image.
    QCOMPARE(readout(), QStringLiteral("(2, 2): gray 3000 \u2192 13"));
}

void TestMainWindowSamples::byteImageBetweenIsATypeChange()
{
    QVERIFY(!save("a.png", greyImage16(1000, 0, 4000)).isEmpty());
    QImage bytes(4, 4, QImage::Format_Grayscale8);
    bytes.fill(200);
    QVERIFY(!save("b.png", bytes).isEmpty());
    QVERIFY(!save("c.png", greyImage16(3000, 0, 60000)).isEmpty());
    window->openPath(dir->filePath("a.png"));
    setCustomHigh(QStringLiteral("3000"));
    action("nextFileAction")->trigger();
    // An 8-bit image is shown as stored, so there is no range to set and the readout has no arrow
    // part.
    QVERIFY(!control()->isVisible());
    QCOMPARE(readout(), QStringLiteral("(2, 2): gray 200"));
    action("nextFileAction")->trigger();
    QVERIFY(control()->isVisible());
    // c.png has the same type as a.png, but the 8-bit image in between has ended the custom range.
    QCOMPARE(control()->mode(), DisplayRangeMode::Auto);
}

void TestMainWindowSamples::rangeKeptAcrossBundleSteps()
{
    QVERIFY(!save("f0.png", greyImage16(1000, 0, 4000)).isEmpty());
    QVERIFY(!save("f1.png", greyImage16(3000, 0, 60000)).isEmpty());
    QFile sequence(dir->filePath("frames.seq"));
    QVERIFY(sequence.open(QIODevice::WriteOnly));
    // The bundle is a text file with one image name per line, each naming a file in the same
    // folder. It is closed before it is opened in the window, so that its text is on disk.
    sequence.write("f0.png\nf1.png\n");
    sequence.close();

    window->openPath(sequence.fileName());
    QCOMPARE(readout(), QStringLiteral("(2, 2): gray 1000 \u2192 64"));
    setCustomHigh(QStringLiteral("3000"));
    action("nextObjectAction")->trigger();
    QCOMPARE(window->iconicIndex, 1);
    QCOMPARE(control()->mode(), DisplayRangeMode::Custom);
    QCOMPARE(readout(), QStringLiteral("(2, 2): gray 3000 \u2192 255"));
    action("previousObjectAction")->trigger();
    // The custom range also holds when stepping back: 85 comes from 0..3000, whereas Auto would
    // give 64 again.
    QCOMPARE(readout(), QStringLiteral("(2, 2): gray 1000 \u2192 85"));
}

void TestMainWindowSamples::exportUsesDisplayedMapping()
{
    window->openPath(save("a.png", greyImage16(1000, 0, 4000)));
    setCustomHigh(QStringLiteral("2000"));
    const QString target = dir->filePath("export.png");
    // Stands in for the file dialog, which would wait for a user. The lambda refers to the local
    // target, so it must not be called after this test returns.
    window->saveFileNamePrompt = [&](const QString &, const QString &, const QString &, QString *) {
        return target;
    };
    window->onImageExportAsQt();
    const QImage exported(target);
    QCOMPARE(exported.size(), QSize(4, 4));
    // 1000 * 255 / 2000 = 127.5, rounded up.
    QCOMPARE(qGray(exported.pixel(2, 2)), 128); // 1000 of 0..2000, not 64 of 0..4000
    // The corner holds 4000, above the custom high of 2000, and is clamped to white.
    QCOMPARE(qGray(exported.pixel(3, 3)), 255);

    // Saving natively still writes the stored samples.
    const QString native = dir->filePath("native.png");
    QVERIFY(window->client->saveObjectAs(window->previewNodes.front()->handle, native));
    const QImage saved(native);
    QCOMPARE(saved.format(), QImage::Format_Grayscale16);
    QCOMPARE(reinterpret_cast<const quint16 *>(saved.constScanLine(2))[2], quint16(1000));
}

void TestMainWindowSamples::samplesReleasedWhenNotShown()
{
    window->openPath(save("a.png", greyImage16(1000, 0, 4000)));
    // The samples belong to the preview, so this pointer must not be used once the selection is
    // cleared below.
    const ImageSamples *samples = window->imagePreview->storedSamples();
    QVERIFY(samples);
    QCOMPARE(samples->data.size(), qsizetype(4 * 4 * 2));
    window->treeWidget->clearSelection();
    QVERIFY(!window->imagePreview->storedSamples());
    QVERIFY(!control()->isVisible());
}

void TestMainWindowSamples::fixtureSamplesThroughTheWindow_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("calls");
    // 65535 / 255 = 257 and 32639 / 257 = 127, so the expected level needs no rounding. The log is
    // compared as a whole: a layout call followed by the call that fetches the samples. The 8-bit
    // row stops after the layout call.
    QTest::newRow("16-bit") << int(VxSampleType::UInt16) << 32639
                            << QStringLiteral("(2, 2): gray 32639 \u2192 127")
                            << QStringList{"vx_extract_image_samples r1 #1 0 -> 1 layout",
                                   "vx_extract_image_samples r1 #1 0 -> 1 b2"};
    // Byte samples are never fetched: the pixels are all there is to show and read out.
    QTest::newRow("8-bit") << int(VxSampleType::UInt8) << 200 << QStringLiteral("(2, 2): gray 200")
                           << QStringList{"vx_extract_image_samples r1 #1 0 -> 1 layout"};
}

void TestMainWindowSamples::fixtureSamplesThroughTheWindow()
{
    QFETCH(int, type);
    QFETCH(int, value);
    openWindow(FixtureControl::libraryPath());
    QJsonArray values;
    for (int i = 0; i < 16; ++i)
        values.append(i == 0 ? 0 : i == 15 ? 65535 : value);
    // The picture's grey of 200 differs from the 16-bit sample value, so a readout of 32639 can
    // only come from the samples.
    const QJsonObject image{
        {"width", 4}, {"height", 4}, {"format", "gray"}, {"fill", QJsonArray{200}}};
    const QJsonObject samples{{"width", 4}, {"height", 4}, {"type", type}, {"values", values}};
    const QJsonObject row{{"label", "img"},
        {"objects", QJsonArray{QJsonObject{{"image", image}, {"samples", samples}}}}};
    const QString path = dir->filePath("doc.hdict");
    QVERIFY(FixtureControl::writeFixture(path,
        QJsonObject{{"label", "root"}, {"kind", "container"}, {"children", QJsonArray{row}}}));
    // Reset after the window is built and just before the path is opened, so that the calls and
    // buffers counted below stem from opening it.
    fixture.reset();
    window->openPath(path);
    // QTEST compares with the named column of the current data row, so text and calls need no
    // QFETCH.
    QTEST(readout(), "text");
    QTEST(fixture.calls(QStringLiteral("vx_extract_image_samples")), "calls");
    // The samples of the shown image are held once, by the preview and the window's cache of
    // decoded images together, and released once when neither holds them any more.
    const int held = type == int(VxSampleType::UInt8) ? 0 : 1;
    QCOMPARE(fixture.outstandingBuffers(), held);
    window->treeWidget->clearSelection();
    // Clearing the selection empties the preview, but the window's cache still holds the samples,
    // so the count stays and nothing is freed yet.
    QCOMPARE(fixture.outstandingBuffers(), held);
    QVERIFY(fixture.calls(QStringLiteral("vx_free_sample_buffer")).isEmpty());
    window.reset();
    QCOMPARE(fixture.outstandingBuffers(), 0);
    // One free call for the 16-bit row and none for the 8-bit row, which never took a buffer.
    QCOMPARE(fixture.calls(QStringLiteral("vx_free_sample_buffer")).size(), held);
}

void TestMainWindowSamples::adapterWithoutSamplesReadsAsBefore_data()
{
    QTest::addColumn<bool>("fixture");
    QTest::newRow("fixture adapter without the function") << true;
    QTest::newRow("8-bit image of the open-format adapter") << false;
}

void TestMainWindowSamples::adapterWithoutSamplesReadsAsBefore()
{
    // This local bool hides the member of the same name, so FixtureControl is reached here through
    // its static functions only.
    QFETCH(bool, fixture);
    QString path;
    if (fixture) {
        openWindow(QStringLiteral(VEXADICT_FIXTURE_WITHOUT_SAMPLES));
        QVERIFY(!window->client->hasImageSamples());
        // The same picture as in the fixture test above, but without a samples entry.
        const QJsonObject image{
            {"width", 4}, {"height", 4}, {"format", "gray"}, {"fill", QJsonArray{200}}};
        const QJsonObject row{
            {"label", "img"}, {"objects", QJsonArray{QJsonObject{{"image", image}}}}};
        path = dir->filePath("doc.hdict");
        QVERIFY(FixtureControl::writeFixture(path,
            QJsonObject{{"label", "root"}, {"kind", "container"}, {"children", QJsonArray{row}}}));
    } else {
        // This branch keeps the window from init(), which already uses the open-format adapter.
        QImage image(4, 4, QImage::Format_Grayscale8);
        image.fill(200);
        path = save("grey8.png", image);
    }
    // Both branches lead to a 4 x 4 grey image of 200, so the checks from here on are the same for
    // either adapter.
    window->openPath(path);
    QVERIFY(window->imagePreview->hasRaster());
    QCOMPARE(readout(), QStringLiteral("(2, 2): gray 200"));
    QVERIFY(!control()->isVisible());
    // Byte samples are the shown pixels: they are not held a second time.
    QVERIFY(!window->imagePreview->storedSamples());
}

// Creates the application object the widgets need and runs the private slots. The class with
// Q_OBJECT is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestMainWindowSamples)
#include "tst_mainwindowsamples.moc"
