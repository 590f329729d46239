// Images decoded in a worker while the window stays live, and the images kept for a step back:
// shown again without decoding, never once their file has changed.
#include "DisplayRangeControl.h"
#include "FixtureControl.h"
#include "ImagePreviewWidget.h"
#include "MainWindow.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QJsonObject imageObject(int width, int height)
{
    return QJsonObject{{"image",
        QJsonObject{
            {"width", width}, {"height", height}, {"format", "gray"}, {"fill", QJsonArray{7}}}}};
}

// A file whose first row is a bundle of images of the given widths, 10 pixels high.
QJsonObject imageFile(const QList<int> &widths)
{
    QJsonArray objects;
    for (const int width : widths)
        objects.append(imageObject(width, 10));
    const QJsonObject images{{"label", "images"}, {"objects", objects}};
    return QJsonObject{{"label", "root"}, {"kind", "container"}, {"children", QJsonArray{images}}};
}

bool writeFile(const QString &path, const QJsonObject &document, const QDateTime &modified)
{
    if (!FixtureControl::writeFixture(path, document))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// Seen from the worker at each extraction: whether the decode is shown in the status bar, and
// whether the window's thread runs its events meanwhile.
struct DecodeWatch
{
    QWidget *window = nullptr;
    QWidget *decodePanel = nullptr;
    ImagePreviewWidget *preview = nullptr;
    QLabel *positionLabel = nullptr;
    int extractions = 0;
    int panelHidden = 0;
    int windowStalled = 0;
    QList<bool> pictureShown; // by the preview while the extraction runs
    QStringList positions; // the status bar's file position while the extraction runs
};

void watchDecode(const char *function, void *context)
{
    if (std::strcmp(function, "vx_extract_image") != 0)
        return;
    auto *watch = static_cast<DecodeWatch *>(context);
    ++watch->extractions;
    if (!watch->decodePanel->isVisible())
        ++watch->panelHidden;
    watch->pictureShown.append(watch->preview->hasRaster());
    // A call queued to the window runs only if its thread is not held up by the decode.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        watch->window,
        [watch, ran] {
            if (watch->positionLabel)
                watch->positions.append(watch->positionLabel->text());
            *ran = true;
        },
        Qt::QueuedConnection);
    QElapsedTimer waited;
    waited.start();
    while (!*ran && waited.elapsed() < 10000)
        std::this_thread::yield();
    if (!*ran)
        ++watch->windowStalled;
}

} // namespace

class TestMainWindowImageCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stepBack_data();
    void stepBack();
    void storedSamplesStepBack();
    void storedSamplesStepBackUnderAnotherRange();
    void decodeRunsOffTheWindowThread();
    void firstDecodeShowsTheFileOpened();

private:
    int extractions() const { return int(fixture.callCount("vx_extract_image")); }
    QSize shownSize() const { return window->imagePreview->currentRasterSize(); }

    FixtureControl fixture;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainWindow> window;
};

void TestMainWindowImageCache::initTestCase()
{
    QVERIFY(fixture.isOpen());
    windowtest::isolateSettings();
}

void TestMainWindowImageCache::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    window = std::make_unique<MainWindow>(FixtureControl::libraryPath());
    window->resize(1000, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestMainWindowImageCache::cleanup()
{
    window.reset();
    QCOMPARE(fixture.faults(), 0);
    fixture.reset();
    dir.reset();
}

// Two files of one folder, a.hobj (images 30 and 31 wide) and b.hobj (40): the steps are
// "n"/"p" (next/previous file), "N"/"P" (next/previous object), "w" (a.hobj rewritten with
// images 50 and 51 wide, the watcher told of it) and "t" (a.hobj rewritten the same way behind
// the watcher's back). After each step: the width shown and whether it was decoded again.
void TestMainWindowImageCache::stepBack_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<bool>>("decoded");

    QTest::newRow("back to the file before")
        << "np" << QList<int>{40, 30} << QList<bool>{true, false};
    QTest::newRow("there and back twice")
        << "npnp" << QList<int>{40, 30, 40, 30} << QList<bool>{true, false, false, false};
    QTest::newRow("back to an object of the bundle")
        << "NP" << QList<int>{31, 30} << QList<bool>{true, false};
    QTest::newRow("an object seen, then the file again")
        << "NnpN" << QList<int>{31, 40, 30, 31} << QList<bool>{true, true, false, false};
    QTest::newRow("the file changed, the watcher saw it")
        << "nwp" << QList<int>{40, 40, 50} << QList<bool>{true, false, true};
    QTest::newRow("the file changed unseen")
        << "ntp" << QList<int>{40, 40, 50} << QList<bool>{true, false, true};
    QTest::newRow("the other object of a changed file")
        << "Nntp" << QList<int>{31, 40, 40, 50} << QList<bool>{true, true, false, true};
}

void TestMainWindowImageCache::stepBack()
{
    QFETCH(QString, steps);
    QFETCH(QList<int>, widths);
    QFETCH(QList<bool>, decoded);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-100);
    const QString first = dir->filePath(QStringLiteral("a.hobj"));
    QVERIFY(writeFile(first, imageFile({30, 31}), start));
    QVERIFY(writeFile(dir->filePath(QStringLiteral("b.hobj")), imageFile({40}), start));
    window->openPath(first);
    QCOMPARE(shownSize(), QSize(30, 10));

    for (int i = 0; i < steps.size(); ++i) {
        const int before = extractions();
        switch (steps.at(i).toLatin1()) {
        case 'n':
            window->nextFileAction->trigger();
            break;
        case 'p':
            window->previousFileAction->trigger();
            break;
        case 'N':
            window->nextObjectAction->trigger();
            break;
        case 'P':
            window->previousObjectAction->trigger();
            break;
        case 'w':
        case 't':
            QVERIFY(writeFile(first, imageFile({50, 51}), start.addSecs(10)));
            if (steps.at(i) == 'w')
                window->onWatchedFileChanged(first);
            break;
        }
        QVERIFY2(shownSize() == QSize(widths.at(i), 10), qPrintable(steps.left(i + 1)));
        QVERIFY2((extractions() > before) == decoded.at(i), qPrintable(steps.left(i + 1)));
    }
}

// A file of one 4 x 4 image whose 16-bit samples rise from step to 15 steps.
QJsonObject sampleImageFile(int step)
{
    QJsonArray values;
    for (int i = 0; i < 16; ++i)
        values.append(i * step);
    const QJsonObject image{
        {"width", 4}, {"height", 4}, {"format", "gray"}, {"fill", QJsonArray{200}}};
    const QJsonObject samples{
        {"width", 4}, {"height", 4}, {"type", int(VxSampleType::UInt16)}, {"values", values}};
    const QJsonObject row{{"label", "img"},
        {"objects", QJsonArray{QJsonObject{{"image", image}, {"samples", samples}}}}};
    return QJsonObject{{"label", "root"}, {"kind", "container"}, {"children", QJsonArray{row}}};
}

// A 16-bit image is kept with its samples and its picture as shown, so that the step back
// shows the same pixels as they are: the samples read out, nothing decoded, nothing mapped.
void TestMainWindowImageCache::storedSamplesStepBack()
{
    const QString first = dir->filePath(QStringLiteral("a.hobj"));
    QVERIFY(writeFile(first, sampleImageFile(4000), QDateTime::currentDateTime().addSecs(-100)));
    QVERIFY(writeFile(dir->filePath(QStringLiteral("b.hobj")), imageFile({40}),
        QDateTime::currentDateTime().addSecs(-100)));
    window->openPath(first);
    QVERIFY(window->imagePreview->storedSamples());
    const QImage shown = window->imagePreview->renderFlattenedSnapshot();
    const uchar *pixels = window->imagePreview->shownImage().constBits();
    QVERIFY(qGray(shown.pixel(3, 3)) > qGray(shown.pixel(0, 0)));
    window->nextFileAction->trigger();
    QCOMPARE(shownSize(), QSize(40, 10));
    QVERIFY(!window->imagePreview->storedSamples());
    const int before = extractions();
    const long long sampleCalls = fixture.callCount("vx_extract_image_samples");
    window->previousFileAction->trigger();
    QCOMPARE(extractions(), before);
    QCOMPARE(fixture.callCount("vx_extract_image_samples"), sampleCalls);
    QVERIFY(window->imagePreview->storedSamples());
    QCOMPARE(window->imagePreview->renderFlattenedSnapshot(), shown);
    QCOMPARE(window->imagePreview->shownImage().constBits(), pixels);
}

// Pixels kept under one display range are mapped again when the image comes back under
// another; the kept ones stay as they were for a step back under theirs.
void TestMainWindowImageCache::storedSamplesStepBackUnderAnotherRange()
{
    const QString first = dir->filePath(QStringLiteral("a.hobj"));
    const QDateTime modified = QDateTime::currentDateTime().addSecs(-100);
    QVERIFY(writeFile(first, sampleImageFile(4000), modified));
    QVERIFY(writeFile(dir->filePath(QStringLiteral("b.hobj")), sampleImageFile(10), modified));
    window->openPath(first);
    const QImage automatic = window->imagePreview->renderFlattenedSnapshot();
    window->nextFileAction->trigger();
    // A custom range is kept from one image of the type to the next.
    auto *low = window->displayRangeControl->findChild<QLineEdit *>(
        QStringLiteral("displayRangeLowEdit"));
    auto *high = window->displayRangeControl->findChild<QLineEdit *>(
        QStringLiteral("displayRangeHighEdit"));
    QVERIFY(low && high);
    low->setText(QStringLiteral("0"));
    high->setText(QStringLiteral("30000"));
    emit high->editingFinished();
    const int before = extractions();
    window->previousFileAction->trigger();
    QCOMPARE(extractions(), before);
    const QImage custom = window->imagePreview->renderFlattenedSnapshot();
    // 8000 of 0..30000 is 68; under its own 0..60000 the same pixel showed 34.
    QCOMPARE(qGray(automatic.pixel(2, 0)), 34);
    QCOMPARE(qGray(custom.pixel(2, 0)), 68);
    QCOMPARE(qGray(custom.pixel(3, 3)), 255);
}

void TestMainWindowImageCache::decodeRunsOffTheWindowThread()
{
    const QString first = dir->filePath(QStringLiteral("a.hobj"));
    QVERIFY(writeFile(first, imageFile({30, 31}), QDateTime::currentDateTime().addSecs(-100)));
    DecodeWatch watch{window.get(), window->decodePanel, window->imagePreview};
    fixture.setCallHook(watchDecode, &watch);
    window->openPath(first);
    window->nextObjectAction->trigger();
    fixture.setCallHook(nullptr, nullptr);
    QCOMPARE(watch.extractions, 2);
    QCOMPARE(watch.panelHidden, 0);
    QCOMPARE(watch.windowStalled, 0);
    // A new image replaces what was shown by the wait; a step in the bundle keeps the image
    // before in view meanwhile.
    QCOMPARE(watch.pictureShown, (QList<bool>{false, true}));
    QVERIFY(!window->decodePanel->isVisible());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(shownSize(), QSize(31, 10));
}

// While the first image of a session decodes, the window tells which file it opened: its
// position in the folder and its name, not the state before anything was loaded.
void TestMainWindowImageCache::firstDecodeShowsTheFileOpened()
{
    const QString first = dir->filePath(QStringLiteral("a.hobj"));
    QVERIFY(writeFile(first, imageFile({30}), QDateTime::currentDateTime().addSecs(-100)));
    QVERIFY(writeFile(dir->filePath(QStringLiteral("b.hobj")), imageFile({40}),
        QDateTime::currentDateTime().addSecs(-100)));
    DecodeWatch watch{window.get(), window->decodePanel, window->imagePreview};
    watch.positionLabel = window->positionLabel;
    fixture.setCallHook(watchDecode, &watch);
    window->openPath(first);
    fixture.setCallHook(nullptr, nullptr);
    QCOMPARE(watch.positions, QStringList{QStringLiteral("1 / 2 \u2014 a.hobj")});
    QCOMPARE(window->positionLabel->text(), QStringLiteral("1 / 2 \u2014 a.hobj"));
}

QTEST_MAIN(TestMainWindowImageCache)
#include "tst_mainwindowimagecache.moc"
