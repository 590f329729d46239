#include "HalconAdapterClient.h"
#include "OpenFormatsLibrary.h"
#include "OpenFormatsTestSupport.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <thread>

// The open-format adapter on files that work against it: cut while being read.
class TestOpenFormatsHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tiffCutWhileDecoding();

private:
    QTemporaryDir dir;
    std::unique_ptr<HalconAdapterClient> client;
};

namespace {

// The descriptor through which this process has path open, or -1.
int openDescriptorOf(const QString &path)
{
    const QByteArray wanted = QFile::encodeName(path);
    DIR *fds = ::opendir("/proc/self/fd");
    int found = -1;
    while (dirent *entry = fds ? ::readdir(fds) : nullptr) {
        char target[4096];
        const QByteArray link = QByteArray("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length > 0 && QByteArray(target, int(length)) == wanted)
            found = std::atoi(entry->d_name);
    }
    if (fds)
        ::closedir(fds);
    return found;
}

// Whether a reader holds path open and is under way in it: it has mapped the file into
// memory, or has read past the first megabyte of it.
bool readingUnderWay(const QString &path)
{
    const int fd = openDescriptorOf(path);
    if (fd < 0)
        return false;
    if (readFile(QStringLiteral("/proc/self/maps")).contains(QFile::encodeName(path)))
        return true;
    // The first line of fdinfo is "pos:\t<offset>".
    const QByteArray info = readFile(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    const QByteArray position = info.left(info.indexOf('\n')).mid(4).trimmed();
    return position.toLongLong() > (1 << 20);
}

} // namespace

void TestOpenFormatsHostile::initTestCase()
{
    QVERIFY(dir.isValid());
    client = std::make_unique<HalconAdapterClient>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QVERIFY(client->isLoaded());
}

void TestOpenFormatsHostile::tiffCutWhileDecoding()
{
    // Another program cuts the file while its pixels are read: a reader that maps the file
    // into memory dies of SIGBUS at the first page past the new end.
    const QString file = dir.filePath(QStringLiteral("cut.tif"));
    QImage picture(4096, 4096, QImage::Format_Grayscale8);
    for (int y = 0; y < picture.height(); ++y)
        std::memset(picture.scanLine(y), y % 251, std::size_t(picture.width()));
    QImageWriter writer(file, "tiff");
    writer.setCompression(0);
    QVERIFY2(writer.write(picture), qPrintable(writer.errorString()));
    const QString target = QFileInfo(file).canonicalFilePath();

    OpenFormatsLibrary library;
    QVERIFY(library.isOpen());
    QString error;
    void *node = library.parseImageFile(file, error);
    QVERIFY2(node, qPrintable(error));

    std::atomic<bool> finished{false};
    std::atomic<bool> cut{false};
    std::thread cutter([&] {
        const QDeadlineTimer deadline(30000);
        while (!finished && !deadline.hasExpired()) {
            if (readingUnderWay(target)) {
                cut = ::truncate(QFile::encodeName(target).constData(), 4096) == 0;
                return;
            }
        }
    });
    const bool decoded = library.decodes(node, 0, error);
    finished = true;
    cutter.join();
    QVERIFY(cut);
    QVERIFY(!decoded);
    QVERIFY2(error.contains(QLatin1String("Corrupt TIFF image data")), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("Read error")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestOpenFormatsHostile)
#include "tst_openformatshostile.moc"
