#include "HalconAdapterClient.h"
#include "OpenFormatsLibrary.h"
#include "OpenFormatsTestSupport.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <thread>

// The open-format adapter on files that work against it: cut while being read, or claiming
// images far larger than the machine holds.
class TestOpenFormatsHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tiffCutWhileDecoding();
    void sizeBombsAreRefused_data();
    void sizeBombsAreRefused();
    void decodingChecksTheLimitAgain();
    void sequenceIsSavedFrameByFrame();
    void openErrorsGiveTheReason_data();
    void openErrorsGiveTheReason();
    void tiffPageListCutIsSaid();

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

QString bombPath(const QString &name)
{
    return QStringLiteral(VEXADICT_TEST_DATA_DIR "/bombs/") + name;
}

// Limits the address space to what the process maps now and a little more, as a small machine
// would; a decoder that allocates what a header claims fails at once. The sanitizers reserve
// terabytes of address space for themselves, so there the limit stays off.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(qint64 headroom)
    {
#if !defined(__SANITIZE_ADDRESS__)
        ::getrlimit(RLIMIT_AS, &previous);
        const QList<QByteArray> statm = readFile(QStringLiteral("/proc/self/statm")).split(' ');
        struct rlimit limit = previous;
        limit.rlim_cur = rlim_t(statm.value(0).toLongLong() * ::sysconf(_SC_PAGE_SIZE) + headroom);
        active = ::setrlimit(RLIMIT_AS, &limit) == 0;
#else
        Q_UNUSED(headroom);
#endif
    }
    ~AddressSpaceLimit()
    {
        if (active)
            ::setrlimit(RLIMIT_AS, &previous);
    }

private:
    struct rlimit previous
    {
    };
    bool active = false;
};

// The gigabytes of "needs 16.0 GB to decode; the limit is 8.0 GB", or -1.
std::pair<double, double> budgetFigures(const QString &error)
{
    static const QRegularExpression pattern(
        QStringLiteral("needs ([0-9.]+) GB to decode; the limit is ([0-9.]+) (GB|MB)"));
    const QRegularExpressionMatch match = pattern.match(error);
    if (!match.hasMatch())
        return {-1.0, -1.0};
    const double limit = match.captured(2).toDouble();
    return {match.captured(1).toDouble(),
        match.captured(3) == QLatin1String("GB") ? limit : limit / 1024.0};
}

// A little-endian TIFF of pages 1 x 1 grey pixel each, all sharing one byte of pixel data.
QByteArray tiffOfPages(int count)
{
    constexpr quint16 kEntries = 9;
    constexpr int kDirectoryBytes = 2 + kEntries * 12 + 4;
    QByteArray bytes(8 + count * kDirectoryBytes, '\0');
    char *data = bytes.data();
    std::memcpy(data, "II*\0", 4);
    qToLittleEndian<quint32>(8, data + 4);
    // The pixel is the first byte of the header's link to the first directory.
    const quint32 pixel = 4;
    for (int page = 0; page < count; ++page) {
        char *ifd = data + 8 + page * kDirectoryBytes;
        qToLittleEndian<quint16>(kEntries, ifd);
        const quint16 tags[kEntries][3] = {{256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1},
            {262, 3, 1}, {273, 4, 0}, {277, 3, 1}, {278, 3, 1}, {279, 4, 1}};
        for (int e = 0; e < kEntries; ++e) {
            char *entry = ifd + 2 + e * 12;
            qToLittleEndian<quint16>(tags[e][0], entry);
            qToLittleEndian<quint16>(tags[e][1], entry + 2);
            qToLittleEndian<quint32>(1, entry + 4);
            if (tags[e][1] == 3)
                qToLittleEndian<quint16>(tags[e][2], entry + 8);
            else
                qToLittleEndian<quint32>(tags[e][0] == 273 ? pixel : tags[e][2], entry + 8);
        }
        const bool last = page + 1 == count;
        qToLittleEndian<quint32>(
            last ? 0 : quint32(8 + (page + 1) * kDirectoryBytes), ifd + 2 + kEntries * 12);
    }
    return bytes;
}

// A file that this process may not read. The superuser reads every file whatever its mode,
// except the write-only settings under /proc/sys, whose modes bind even it.
QString unreadableFile(const QDir &dir)
{
    if (::geteuid() != 0) {
        const QString path = writeFile(dir, QStringLiteral("unreadable"), "secret");
        QFile::setPermissions(path, QFileDevice::Permissions());
        return path;
    }
    const QString writeOnly = QStringLiteral("/proc/sys/vm/compact_memory");
    return QFile::exists(writeOnly) ? writeOnly : QString();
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
    // into memory dies of SIGBUS at the first page past the new end. The image is large enough
    // that every one of the threads reading its strips is still under way when it is cut.
    const QString file = dir.filePath(QStringLiteral("cut.tif"));
    QImage picture(8192, 8192, QImage::Format_Grayscale8);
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

void TestOpenFormatsHostile::sizeBombsAreRefused_data()
{
    // Files of a few dozen bytes (scripts/make-size-bombs.py) whose headers claim 2^30 pixels.
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("claimedGb"); // at least this much, in any configuration

    QTest::newRow("tiff of float rgba") << "float_rgba.tif" << 16.0;
    QTest::newRow("cmyk tiff through the rgba reader") << "cmyk.tif" << 8.0;
    QTest::newRow("png of 16-bit rgba") << "rgba16.png" << 16.0;
    QTest::newRow("jpeg without scan data") << "rgb.jpg" << 8.0;
    // Qt reads BMPs of at most 16384 x 16384 pixels: gigabytes still, but less than some
    // machines hold. An uncompressed one (OS/2's header has no compression) cannot be tiny
    // without being cut, which is found first; run-length data may be that short. Its palette
    // is grey, so it decodes to one channel.
    QTest::newRow("rle bmp") << "rle8.bmp" << 2.0;
    QTest::newRow("jpeg 2000 of four 16-bit components") << "rgba16.j2k" << 16.0;
    QTest::newRow("jpeg 2000 of 65535 tiles") << "tiles.j2k" << 64.0;
}

void TestOpenFormatsHostile::sizeBombsAreRefused()
{
    QFETCH(QString, name);
    QFETCH(double, claimedGb);
#if defined(__SANITIZE_ADDRESS__)
    const double physicalGb
        = double(::sysconf(_SC_PHYS_PAGES)) * double(::sysconf(_SC_PAGE_SIZE)) / double(1 << 30);
    if (claimedGb <= std::min(physicalGb / 2, 8.0))
        QSKIP("Refused here only under an address-space limit, which the sanitizers rule out");
#endif
    const QString path = bombPath(name);
    QVERIFY(QFileInfo(path).size() < 4096);
    QString error;
    {
        const AddressSpaceLimit limit(qint64(1) << 30);
        QVERIFY(!client->parseObjectFile(path, &error));
    }
    const auto [needed, limit] = budgetFigures(error);
    QVERIFY2(needed >= claimedGb, qPrintable(error));
    QVERIFY2(limit > 0.0 && limit <= 8.0 && limit < needed, qPrintable(error));
}

void TestOpenFormatsHostile::decodingChecksTheLimitAgain()
{
    // Opened while the memory was there, decoded when it no longer is.
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("Needs an address-space limit, which the sanitizers rule out");
#endif
    OpenFormatsLibrary library;
    QVERIFY(library.isOpen());
    QString error;
    void *node = library.parseImageFile(bombPath(QStringLiteral("rle8.bmp")), error);
    if (!node)
        QSKIP("This machine cannot hold the image even without a limit");
    {
        const AddressSpaceLimit limit(qint64(1) << 30);
        QVERIFY(!library.decodes(node, 0, error));
    }
    const auto [needed, limit] = budgetFigures(error);
    QVERIFY2(needed >= 2.0 && limit > 0.0 && limit <= 1.0, qPrintable(error));
}

void TestOpenFormatsHostile::sequenceIsSavedFrameByFrame()
{
    // 200 frames of a megabyte each, saved with room for a few of them only.
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("Needs an address-space limit, which the sanitizers rule out");
#endif
    QImage frame(1000, 1000, QImage::Format_Grayscale8);
    frame.fill(77);
    QVERIFY(frame.save(dir.filePath(QStringLiteral("big_frame.png"))));
    const QString sequence = writeFile(QDir(dir.path()), QStringLiteral("repeated.seq"),
        QByteArray("big_frame.png\n").repeated(200));
    const std::shared_ptr<DictNode> root = client->parseObjectFile(sequence);
    QVERIFY(root && root->children.size() == 1);
    const QString target = dir.filePath(QStringLiteral("repeated.tif"));
    QString error;
    bool saved = false;
    {
        const AddressSpaceLimit limit(qint64(128) << 20);
        saved = client->saveObjectAs(root->children.front()->handle, target, &error);
    }
    QVERIFY2(saved, qPrintable(error));
    const std::shared_ptr<DictNode> pages = client->parseObjectFile(target, &error);
    QVERIFY2(pages && pages->children.size() == 1, qPrintable(error));
    const DictNode *images = pages->children.front().get();
    QCOMPARE(images->objectCount(), 200);
    for (int page : {0, 199}) {
        const std::optional<QImage> image = client->extractImage(images->handle, page);
        QVERIFY(image);
        QCOMPARE(image->size(), QSize(1000, 1000));
        QCOMPARE(qGray(image->pixel(500, 500)), 77);
    }
}

void TestOpenFormatsHostile::openErrorsGiveTheReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("what"); // unreadable, folder, pipe or missing
    QTest::addColumn<QString>("reason");

    const QString denied = QStringLiteral("Permission denied");
    for (const char *name : {"a.json", "a.png", "a.jpg", "a.bmp", "a.tif", "a.jp2", "a.seq"})
        QTest::newRow(name) << name << "unreadable" << denied;
    QTest::newRow("folder") << "folder.png"
                            << "folder"
                            << "it is a folder";
    QTest::newRow("pipe") << "pipe.tif"
                          << "pipe"
                          << "not a regular file";
    QTest::newRow("missing") << "missing.jp2"
                             << "missing"
                             << "No such file or directory";
}

void TestOpenFormatsHostile::openErrorsGiveTheReason()
{
    QFETCH(QString, name);
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir place(folder.path());
    const QString path = place.filePath(name);
    if (what == QLatin1String("unreadable")) {
        const QString target = unreadableFile(place);
        if (target.isEmpty())
            QSKIP("No file here that this process may not read");
        QVERIFY(QFile::link(target, path));
    } else if (what == QLatin1String("folder")) {
        QVERIFY(place.mkdir(name));
    } else if (what == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QString error;
    const bool parsed = name.endsWith(QLatin1String(".json"))
        ? bool(client->parseFile(path, &error))
        : bool(client->parseObjectFile(path, &error));
    QVERIFY(!parsed);
    QCOMPARE(error, QStringLiteral("Cannot open %1: %2").arg(path, reason));
}

void TestOpenFormatsHostile::tiffPageListCutIsSaid()
{
    // Pages past the 100000th are not read; the node says so instead of passing the first
    // 100000 off as the whole file.
    const QString path
        = writeFile(QDir(dir.path()), QStringLiteral("many_pages.tif"), tiffOfPages(100003));
    QVERIFY(!path.isEmpty());
    QString error;
    const std::shared_ptr<DictNode> root = client->parseObjectFile(path, &error);
    QVERIFY2(root && root->children.size() == 1, qPrintable(error));
    const DictNode *images = root->children.front().get();
    QCOMPARE(images->objectCount(), 100000);
    QVERIFY2(images->valueSummary.startsWith(
                 QStringLiteral("100000 images (first 100000 of 100003 pages)")),
        qPrintable(images->valueSummary));
}

QTEST_GUILESS_MAIN(TestOpenFormatsHostile)
#include "tst_openformatshostile.moc"
