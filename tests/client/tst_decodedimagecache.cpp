// The cache of decoded images: its bound in bytes, the order in which images leave it, and
// that a file written since an image was decoded never finds the old image.
#include "DecodedImageCache.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// An image of the given size in bytes (a grey image one byte high, with lines rounded to 4).
DecodedImage imageOfBytes(int bytes)
{
    // The sizes used in this test are multiples of 4, so rounding changes nothing and the byte
    // counts in the rows are exact; 101 would count as 104. The picture is filled because a new
    // QImage leaves its pixels undefined.
    DecodedImage decoded;
    decoded.image = QImage(bytes, 1, QImage::Format_Grayscale8);
    decoded.image.fill(Qt::black);
    return decoded;
}

DecodedImageKey keyOf(const QString &name, int index = 0)
{
    // Stands for a file that need not exist. The size is fixed, so two keys of the same name and
    // index are equal and a later find hits.
    DecodedImageKey key;
    key.nativePath = "/images/" + name.toUtf8();
    key.fileSize = 1;
    key.objectIndex = index;
    return key;
}

// Shortens each key to its last path part and the object index, so "/images/a" with index 1
// becomes "a#1". The order is kept, which makes it the order of the cache, newest first.
QStringList namesOf(const QList<DecodedImageKey> &keys)
{
    QStringList names;
    for (const DecodedImageKey &key : keys)
        names.append(QString::fromUtf8(key.nativePath).section(QLatin1Char('/'), -1)
            + QLatin1Char('#') + QString::number(key.objectIndex));
    return names;
}

} // namespace

class TestDecodedImageCache : public QObject
{
    Q_OBJECT

private slots:
    void boundAndEvictionOrder_data();
    void boundAndEvictionOrder();
    void samplesCountTowardsTheBound();
    void removeFileDropsEveryImageOfIt();
    void aRewrittenFileHasAnotherKey();
    void namesThatShowAlikeStayApart();
};

// Each step is "+name:bytes" (insert), "?name" (find, which must hit) or "!name" (find, which
// must miss); names may carry "#index" for the object index.
void TestDecodedImageCache::boundAndEvictionOrder_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expectedOrder");
    QTest::addColumn<qint64>("expectedBytes");

    QTest::newRow("all fit, newest first")
        << qint64(1000) << QStringList{"+a:100", "+b:200", "+c:300"}
        << QStringList{"c#0", "b#0", "a#0"} << qint64(600);
    // 600 bytes are over the bound of 500, so a leaves and 400 remain.
    QTest::newRow("the oldest goes first")
        << qint64(500) << QStringList{"+a:200", "+b:200", "+c:200", "!a"}
        << QStringList{"c#0", "b#0"} << qint64(400);
    QTest::newRow("a find makes it the newest")
        << qint64(500) << QStringList{"+a:200", "+b:200", "?a", "+c:200", "!b"}
        << QStringList{"c#0", "a#0"} << qint64(400);
    // 900 + 800 = 1700. Without a it is 1400 and without b 1100, both still over 1000, so c has to
    // go as well.
    QTest::newRow("a large image pushes out several")
        << qint64(1000) << QStringList{"+a:300", "+b:300", "+c:300", "+d:800", "!a", "!b", "!c"}
        << QStringList{"d#0"} << qint64(800);
    QTest::newRow("exactly the bound is held") << qint64(600) << QStringList{"+a:300", "+b:300"}
                                               << QStringList{"b#0", "a#0"} << qint64(600);
    // An image that could not fit even alone must be refused before anything is evicted, or a
    // would be lost for nothing.
    QTest::newRow("larger than the bound is not kept and evicts nothing")
        << qint64(500) << QStringList{"+a:200", "+b:600", "!b", "?a"} << QStringList{"a#0"}
        << qint64(200);
    // The old 200 bytes of a are taken off before the new 400 count: 200 + 400 = 600, not 800. The
    // replacement also becomes the newest.
    QTest::newRow("the same key again replaces it")
        << qint64(1000) << QStringList{"+a:200", "+b:200", "+a:400"} << QStringList{"a#0", "b#0"}
        << qint64(600);
    QTest::newRow("objects of one file are apart")
        << qint64(1000) << QStringList{"+a#0:100", "+a#1:100", "?a#0", "!a#2"}
        << QStringList{"a#0", "a#1"} << qint64(200);
    QTest::newRow("a bound of nothing holds nothing")
        << qint64(0) << QStringList{"+a:4", "!a"} << QStringList{} << qint64(0);
}

void TestDecodedImageCache::boundAndEvictionOrder()
{
    QFETCH(qint64, limit);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expectedOrder);
    QFETCH(qint64, expectedBytes);

    DecodedImageCache cache(limit);
    for (const QString &step : steps) {
        // Splits a step into its parts: "+a#1:100" gives the name a, the index 1 and 100 bytes.
        // Without "#" the index text is empty and toInt() makes it 0.
        const QString body = step.mid(1);
        const QString target = body.section(QLatin1Char(':'), 0, 0);
        const QString name = target.section(QLatin1Char('#'), 0, 0);
        const int index = target.section(QLatin1Char('#'), 1, 1).toInt();
        if (step.startsWith(QLatin1Char('+'))) {
            cache.insert(
                keyOf(name, index), imageOfBytes(body.section(QLatin1Char(':'), 1).toInt()));
        } else {
            // The find is a step of its own and not just a check, since a hit moves the image to
            // the front and so changes what is evicted next.
            const bool hit = cache.find(keyOf(name, index)).has_value();
            QVERIFY2(hit == step.startsWith(QLatin1Char('?')), qPrintable(step));
        }
        // Checked after each step, because an overrun in between would not show in the final sum.
        QVERIFY(cache.bytesHeld() <= limit);
    }
    QCOMPARE(namesOf(cache.keys()), expectedOrder);
    QCOMPARE(cache.bytesHeld(), expectedBytes);
}

void TestDecodedImageCache::samplesCountTowardsTheBound()
{
    DecodedImageCache cache(1000);
    // 200 bytes of picture and 400 of samples make 600. With the next image of 500 that is 1100,
    // over the bound, so wide has to leave; if samples were not counted, 700 would fit and both
    // would stay.
    DecodedImage wide = imageOfBytes(200);
    auto samples = std::make_shared<ImageSamples>();
    samples->data = QByteArray(400, '\0');
    wide.samples = samples;
    QCOMPARE(wide.bytes(), qint64(600));
    cache.insert(keyOf(QStringLiteral("wide")), wide);
    cache.insert(keyOf(QStringLiteral("next")), imageOfBytes(500));
    QCOMPARE(namesOf(cache.keys()), QStringList{QStringLiteral("next#0")});
    QCOMPARE(cache.bytesHeld(), qint64(500));

    // Samples alone, the picture to be made from them again, are kept too; nothing at all is not.
    DecodedImage samplesOnly;
    // 400 bytes of samples beside the 500 already held give the 900 expected below.
    samplesOnly.samples = samples;
    cache.insert(keyOf(QStringLiteral("samples")), samplesOnly);
    cache.insert(keyOf(QStringLiteral("nothing")), DecodedImage());
    QCOMPARE(namesOf(cache.keys()), (QStringList{"samples#0", "next#0"}));
    QCOMPARE(cache.bytesHeld(), qint64(900));
    // A hit may come without a picture, so whoever uses the cache has to check the image before
    // showing it.
    QVERIFY(cache.find(keyOf(QStringLiteral("samples")))->image.isNull());
}

void TestDecodedImageCache::removeFileDropsEveryImageOfIt()
{
    DecodedImageCache cache(1000);
    cache.insert(keyOf(QStringLiteral("a"), 0), imageOfBytes(100));
    cache.insert(keyOf(QStringLiteral("b"), 0), imageOfBytes(100));
    DecodedImageKey older = keyOf(QStringLiteral("a"), 1);
    // The key now differs from the first one of a in size and index. removeFile() has to go by the
    // path alone to find both.
    older.fileSize = 7; // another version of the same file
    cache.insert(older, imageOfBytes(100));
    cache.removeFile("/images/a");
    QCOMPARE(namesOf(cache.keys()), QStringList{QStringLiteral("b#0")});
    QCOMPARE(cache.bytesHeld(), qint64(100));
}

namespace {

bool writeWithTime(const QString &path, const QByteArray &content, const QDateTime &modified)
{
    QFile file(path);
    // Flushed before the time is set, since data still in the buffer would be written on closing
    // and change the modification time again.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush())
        return false;
    return file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

// A rewrite of the same size at another time, or of another size at the same time, or a file
// of the same size and time put in its place, is another version of the file; the unchanged
// file finds its image.
void TestDecodedImageCache::aRewrittenFileHasAnotherKey()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.png"));
    const QByteArray native = QFile::encodeName(path);
    // The times are set by hand and lie in the past, so the test depends neither on waiting nor on
    // how finely the file system keeps time.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-100);
    QVERIFY(writeWithTime(path, "first", start));
    const DictPath node{DictPathSegment{DictPathSegmentKind::Key, QStringLiteral("image"), 0}};
    DecodedImageCache cache(1000);
    cache.insert(DecodedImageKey::forFile(native, node, 0), imageOfBytes(100));
    QVERIFY(cache.find(DecodedImageKey::forFile(native, node, 0)));
    // The same file with another node path or another object index is another image and must miss.
    QVERIFY(!cache.find(DecodedImageKey::forFile(native, {}, 0)));
    QVERIFY(!cache.find(DecodedImageKey::forFile(native, node, 1)));

    // "other" has 5 bytes like "first", so only the time tells the two versions apart.
    QVERIFY(writeWithTime(path, "other", start.addSecs(5)));
    QVERIFY(!cache.find(DecodedImageKey::forFile(native, node, 0)));
    // Stored again under the current version before each change; otherwise the next miss would
    // prove nothing.
    cache.insert(DecodedImageKey::forFile(native, node, 0), imageOfBytes(100));
    // The time stays the same and the size grows from 5 to 6 bytes.
    QVERIFY(writeWithTime(path, "longer", start.addSecs(5)));
    QVERIFY(!cache.find(DecodedImageKey::forFile(native, node, 0)));

    cache.insert(DecodedImageKey::forFile(native, node, 0), imageOfBytes(100));
    const QString replacement = dir.filePath(QStringLiteral("replacement"));
    // Same content, size and time as the file it replaces, so the key has to hold something more
    // than size and modification time to notice the exchange.
    QVERIFY(writeWithTime(replacement, "longer", start.addSecs(5)));
    QVERIFY(::rename(QFile::encodeName(replacement).constData(), native.constData()) == 0);
    QVERIFY(!cache.find(DecodedImageKey::forFile(native, node, 0)));

    cache.insert(DecodedImageKey::forFile(native, node, 0), imageOfBytes(100));
    // For a file that is gone, forFile() must not give a key that still finds the old image.
    QVERIFY(QFile::remove(path));
    QVERIFY(!cache.find(DecodedImageKey::forFile(native, node, 0)));
}

// Two names that are not valid UTF-8 and differ only in their invalid bytes look alike as text;
// their images must not.
void TestDecodedImageCache::namesThatShowAlikeStayApart()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // The bytes ff and fe occur nowhere in valid UTF-8, so both names decode to the same text.
    const QByteArray first = folder + "/a\xff.png";
    const QByteArray second = folder + "/a\xfe.png";
    // Makes sure of the premise: if the names looked different as text, the rest would prove
    // nothing.
    QCOMPARE(QString::fromUtf8(first).section(QLatin1Char('/'), -1),
        QString::fromUtf8(second).section(QLatin1Char('/'), -1));
    for (const QByteArray &name : {first, second}) {
        // Opened by the system call with the raw bytes, because a QString cannot carry these
        // names. O_EXCL makes the second open fail if the file system took both names for one
        // file.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        // Equal content, so the size does not tell the files apart.
        QCOMPARE(::write(fd, "same", 4), ssize_t(4));
        ::close(fd);
    }
    DecodedImageCache cache(1000);
    cache.insert(DecodedImageKey::forFile(first, {}, 0), imageOfBytes(100));
    QVERIFY(cache.find(DecodedImageKey::forFile(first, {}, 0)));
    QVERIFY(!cache.find(DecodedImageKey::forFile(second, {}, 0)));
    // Removing the second name must leave the image of the first, so removeFile() has to compare
    // bytes as well and not decoded text.
    cache.removeFile(second);
    QVERIFY(cache.find(DecodedImageKey::forFile(first, {}, 0)));
}

QTEST_GUILESS_MAIN(TestDecodedImageCache)
#include "tst_decodedimagecache.moc"
