// Times what a user waits for with 100-megapixel images: from opening the file to the first
// paint of its preview, for a grey PNG, an 8-bit RGB TIFF, a 16-bit grey TIFF and a JPEG, each
// beside a plain QImageReader decode of the same file in the same run; and the step back with
// Page Up to an image seen just before, beside the step forward to it.
#include "BenchSupport.h"
#include "ImagePreviewWidget.h"
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 10000; // 100 megapixels
constexpr int kRuns = 3;

// A ramp with a little noise, as a camera gives it: PNG and JPEG neither collapse it to
// nothing nor blow it up.
quint16 sampleAt(int x, int y, int channel)
{
    const quint32 hash = (quint32(x) * 2654435761u) ^ (quint32(y) * 40503u) ^ quint32(channel);
    return quint16(((x * 7 + y * 3 + channel * 50) & 0xFFF) ^ ((hash >> 13) & 0x1F));
}

QImage generatedImage(QImage::Format format)
{
    QImage image(kSide, kSide, format);
    if (image.isNull())
        qFatal("not enough memory for the generated image");
    for (int y = 0; y < kSide; ++y) {
        uchar *line = image.scanLine(y);
        if (format == QImage::Format_Grayscale16) {
            auto *samples = reinterpret_cast<quint16 *>(line);
            for (int x = 0; x < kSide; ++x)
                samples[x] = sampleAt(x, y, 0);
            continue;
        }
        const int channels = format == QImage::Format_RGB888 ? 3 : 1;
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < channels; ++c)
                line[x * channels + c] = uchar(sampleAt(x, y, c) >> 4);
    }
    return image;
}

struct ImageFile
{
    const char *label;
    QString name;
    QImage::Format format;
};

const std::vector<ImageFile> &imageFiles()
{
    static const std::vector<ImageFile> kFiles = {
        {"grey PNG", QStringLiteral("a_grey.png"), QImage::Format_Grayscale8},
        {"RGB 8-bit TIFF", QStringLiteral("b_rgb.tif"), QImage::Format_RGB888},
        {"16-bit grey TIFF", QStringLiteral("c_grey16.tif"), QImage::Format_Grayscale16},
        {"RGB JPEG", QStringLiteral("d_rgb.jpg"), QImage::Format_RGB888},
    };
    return kFiles;
}

void writeImage(const QString &path, QImage::Format format)
{
    QImageWriter writer(path);
    if (path.endsWith(QLatin1String(".jpg")))
        writer.setQuality(90);
    if (!writer.write(generatedImage(format)))
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(writer.errorString()));
}

// Sees the preview's first paint that shows a picture after it is armed.
class PaintProbe : public QObject
{
public:
    explicit PaintProbe(ImagePreviewWidget *preview) : preview(preview)
    {
        preview->installEventFilter(this);
    }

    void arm() { painted = false; }

    // Runs the event loop until that paint is done.
    void waitForPicture()
    {
        while (!painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == preview && event->type() == QEvent::Paint && preview->hasRaster())
            painted = true;
        return false;
    }

private:
    ImagePreviewWidget *preview;
    bool painted = true;
};

struct Window
{
    MainWindow window{QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER)};
    ImagePreviewWidget *preview = nullptr;
    std::unique_ptr<PaintProbe> probe;

    Window()
    {
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
        preview = window.findChild<ImagePreviewWidget *>(QStringLiteral("imagePreview"));
        if (!preview)
            qFatal("the window has no preview");
        probe = std::make_unique<PaintProbe>(preview);
    }

    double untilPicture(const std::function<void()> &step)
    {
        probe->arm();
        QElapsedTimer timer;
        timer.start();
        step();
        probe->waitForPicture();
        return double(timer.nsecsElapsed()) / 1e6;
    }

    void trigger(const char *actionName)
    {
        QAction *action = window.findChild<QAction *>(QLatin1String(actionName));
        if (!action || !action->isEnabled())
            qFatal("the action %s cannot be triggered", actionName);
        action->trigger();
    }
};

double readerDecodeMs(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(path);
    const QImage image = reader.read();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (image.isNull())
        qFatal("Qt cannot read %s", qPrintable(path));
    return ms;
}

struct Spread
{
    std::vector<double> runs;

    double best() const { return *std::min_element(runs.begin(), runs.end()); }
    double worst() const { return *std::max_element(runs.begin(), runs.end()); }
};

void reportSpread(const QByteArray &name, const Spread &spread)
{
    bench::report(name + " (best)", spread.best(), "ms", 1);
    bench::report(name + " (worst)", spread.worst(), "ms", 1);
}

// Each file alone in its folder, opened in a new window each run, alternating with the reader.
void benchmarkFirstPaint(const QTemporaryDir &root)
{
    for (const ImageFile &file : imageFiles()) {
        const QString folder = root.filePath(file.name + QStringLiteral(".alone"));
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(file.name);
        QFile::link(root.filePath(file.name), path);
        Spread reader;
        Spread firstPaint;
        for (int run = 0; run < kRuns; ++run) {
            reader.runs.push_back(readerDecodeMs(path));
            Window window;
            firstPaint.runs.push_back(window.untilPicture([&] { window.window.openPath(path); }));
        }
        const QByteArray prefix = QByteArray("images 100 MP ") + file.label;
        reportSpread(prefix + " QImageReader decode (reference)", reader);
        reportSpread(prefix + " open to first paint", firstPaint);
        bench::report(prefix + " first paint / QImageReader (best of each)",
            firstPaint.best() / reader.best(), "x", 2);
    }
}

// The four files in one folder: Page Down through them, then Page Up back to each seen one.
void benchmarkStepBack(const QTemporaryDir &root)
{
    const std::vector<ImageFile> &files = imageFiles();
    std::vector<Spread> forward(files.size());
    std::vector<Spread> back(files.size());
    for (int run = 0; run < kRuns; ++run) {
        Window window;
        window.untilPicture([&] { window.window.openPath(root.filePath(files.front().name)); });
        for (std::size_t i = 1; i < files.size(); ++i)
            forward[i].runs.push_back(
                window.untilPicture([&] { window.trigger("nextFileAction"); }));
        for (std::size_t i = files.size() - 1; i-- > 0;)
            back[i].runs.push_back(
                window.untilPicture([&] { window.trigger("previousFileAction"); }));
    }
    for (std::size_t i = 1; i < files.size(); ++i)
        reportSpread(
            QByteArray("images 100 MP Page Down to the ") + files[i].label + " (reference)",
            forward[i]);
    for (std::size_t i = 0; i + 1 < files.size(); ++i)
        reportSpread(QByteArray("images 100 MP Page Up back to the ") + files[i].label, back[i]);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The reference reads as much as the viewer's adapter allows.
    QImageReader::setAllocationLimit(0);
    QTemporaryDir root;
    for (const ImageFile &file : imageFiles())
        writeImage(root.filePath(file.name), file.format);
    benchmarkFirstPaint(root);
    benchmarkStepBack(root);
    return 0;
}
