// Reading a folder as the file system names its files: names that are not valid UTF-8 are
// listed with their bytes, shown with replacement characters and opened through a link.
#include "FolderListing.h"
#include "NativePathAliases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Checks listSupportedFiles() on real folders and NativePathAliases on the files it returns. Files
// are created and read back through POSIX calls with byte paths, since a name such as "a\xff.json"
// has no text that encodes back to the same bytes. A listed file carries both its native bytes and
// a text, and the tests compare both because different byte names can give the same text. Names
// whose text is exact open as they are; the others open through a link that lasts as long as the
// NativePathAliases object that made it, so such a path must be used before that object goes.
class TestFolderListing : public QObject
{
    Q_OBJECT

private slots:
    void listing_data();
    void listing();
    void unreadableFolderIsEmpty();
    void exactNamesOpenAsTheyAre();
    void otherNamesOpenThroughALink();

private:
    static bool writeNative(const QByteArray &path, const QByteArray &content);
};

namespace {

const QChar kReplacement(0xFFFD);

// Absolute path without a trailing slash, in the bytes the POSIX calls take; the callers add the
// slash.
QByteArray nativeOf(const QTemporaryDir &dir)
{
    return QFile::encodeName(QDir(dir.path()).absolutePath());
}

// Reads at most 64 bytes, more than the short contents written here, and returns an empty array if
// the file cannot be opened or read.
QByteArray readNative(const QByteArray &path)
{
    const int descriptor = ::open(path.constData(), O_RDONLY);
    if (descriptor < 0)
        return QByteArray();
    QByteArray content(64, '\0');
    const ssize_t size = ::read(descriptor, content.data(), content.size());
    ::close(descriptor);
    return size < 0 ? QByteArray() : content.left(size);
}

} // namespace

bool TestFolderListing::writeNative(const QByteArray &path, const QByteArray &content)
{
    const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0)
        return false;
    const bool written = ::write(descriptor, content.constData(), content.size()) == content.size();
    // close() stands first so that a failed write cannot skip it, and its own failure counts too.
    return ::close(descriptor) == 0 && written;
}

void TestFolderListing::listing_data()
{
    // Names are bytes; "/" at the end makes a folder, "->x" a symbolic link to x.
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<QList<QByteArray>>("listed");
    QTest::addColumn<QStringList>("shown");
    // Digits compare by value, so 2 comes before 10; comparing characters would put img10.json
    // before img2.json.
    QTest::newRow("natural order") << QList<QByteArray>{"img10.json", "img2.json", "img1.json"}
                                   << QList<QByteArray>{"img1.json", "img2.json", "img10.json"}
                                   << QStringList{"img1.json", "img2.json", "img10.json"};
    // "c.json.bak" ends in another suffix, "json" has no suffix at all, ".hidden.json" is a hidden
    // name and "sub.json" is a folder despite its suffix.
    QTest::newRow("suffix in any case, others skipped")
        << QList<QByteArray>{"b.JSON", "a.Png", "notes.txt", "c.json.bak", "json", ".hidden.json",
               "sub.json/"}
        << QList<QByteArray>{"a.Png", "b.JSON"} << QStringList{"a.Png", "b.JSON"};
    QTest::newRow("Latin-1 byte") << QList<QByteArray>{"caf\xe9.json", "a.json"}
                                  << QList<QByteArray>{"a.json", "caf\xe9.json"}
                                  << QStringList{
                                         "a.json", QStringLiteral("caf") + kReplacement + ".json"};
    // The bytes 80 and 81 both show as U+FFFD, so two files have equal texts and their order has
    // to come from the bytes. c3 a9 is valid UTF-8 and shows as one letter.
    QTest::newRow("stray continuation bytes, shown alike")
        << QList<QByteArray>{"x\x80.png", "x\x81.png", "x\xc3\xa9.png"}
        << QList<QByteArray>{"x\xc3\xa9.png", "x\x80.png", "x\x81.png"}
        << QStringList{QStringLiteral("x\u00e9.png"), QStringLiteral("x") + kReplacement + ".png",
               QStringLiteral("x") + kReplacement + ".png"};
    QTest::newRow("links to files count, dangling links and links to folders do not")
        << QList<QByteArray>{"real.json", "link.json->real.json", "gone.json->missing.json", "sub/",
               "dirlink.json->sub"}
        << QList<QByteArray>{"link.json", "real.json"} << QStringList{"link.json", "real.json"};
}

void TestFolderListing::listing()
{
    QFETCH(QList<QByteArray>, entries);
    QFETCH(QList<QByteArray>, listed);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = nativeOf(dir) + '/';
    for (const QByteArray &entry : entries) {
        // For "link.json->real.json" the link's name ends at the arrow and its target starts two
        // characters later. Targets are relative to the folder, and symlink() accepts one that
        // does not exist, which makes gone.json dangle.
        const qsizetype arrow = entry.indexOf("->");
        if (entry.endsWith('/'))
            QVERIFY(::mkdir((folder + entry.chopped(1)).constData(), 0755) == 0);
        else if (arrow >= 0)
            QVERIFY(::symlink(
                        entry.mid(arrow + 2).constData(), (folder + entry.left(arrow)).constData())
                == 0);
        else
            QVERIFY(writeNative(folder + entry, "{}"));
    }

    const QList<LocalFile> files = listSupportedFiles(dir.path());
    QList<QByteArray> names;
    QStringList texts;
    for (const LocalFile &file : files) {
        QVERIFY(file.nativePath.startsWith(folder));
        names << file.nativePath.mid(folder.size());
        QCOMPARE(file.path, QDir(dir.path()).absoluteFilePath(file.fileName()));
        texts << file.fileName();
    }
    QCOMPARE(names, listed);
    QCOMPARE(texts, shown);
}

void TestFolderListing::unreadableFolderIsEmpty()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(listSupportedFiles(dir.filePath("missing")).isEmpty());
    QVERIFY(writeNative(nativeOf(dir) + "/plain.json", "{}"));
    // A path that exists but names a file is no folder either, even with a supported suffix.
    QVERIFY(listSupportedFiles(dir.filePath("plain.json")).isEmpty());
}

void TestFolderListing::exactNamesOpenAsTheyAre()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeNative(nativeOf(dir) + "/caf\xc3\xa9.json", "exact"));
    const QList<LocalFile> files = listSupportedFiles(dir.path());
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().isTextExact());
    NativePathAliases aliases;
    // The text encodes back to the same bytes, so no link is needed and the path comes back
    // unchanged.
    QCOMPARE(aliases.openablePath(files.first()), files.first().path);
}

void TestFolderListing::otherNamesOpenThroughALink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeNative(nativeOf(dir) + "/a\xff.json", "first"));
    QVERIFY(writeNative(nativeOf(dir) + "/a\xfe.json", "second"));
    // The name its text gives is another file, which must not be the one opened.
    QVERIFY(writeNative(QFile::encodeName(dir.filePath(QStringLiteral("a\uFFFD.json"))), "decoy"));
    const QList<LocalFile> files = listSupportedFiles(dir.path());
    QCOMPARE(files.size(), 3);

    QString first;
    QString second;
    {
        NativePathAliases aliases;
        for (const LocalFile &file : files) {
            QString error;
            const QString path = aliases.openablePath(file, &error);
            QVERIFY2(!path.isEmpty(), qPrintable(error));
            QCOMPARE(QFileInfo(path).fileName(), file.fileName());
            QFile opened(path);
            QVERIFY(opened.open(QIODevice::ReadOnly));
            QCOMPARE(opened.readAll(), readNative(file.nativePath));
            // Asked again, the same link serves.
            QCOMPARE(aliases.openablePath(file), path);
            // The decoy's name ends in the bytes of U+FFFD itself and fits neither branch.
            if (file.nativePath.endsWith("a\xff.json"))
                first = path;
            else if (file.nativePath.endsWith("a\xfe.json"))
                second = path;
        }
        // Both files show as the same text and their links keep that name, as checked above, so
        // distinct paths mean that the links lie in different folders.
        QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
        // exists() follows a link, so this also shows that the target is reachable.
        QVERIFY(QFileInfo::exists(first));
    }
    // The links go with the object; the files they named stay.
    QVERIFY(!QFileInfo::exists(first) && !QFileInfo(first).isSymLink());
    QCOMPARE(readNative(nativeOf(dir) + "/a\xff.json"), QByteArray("first"));
    QCOMPARE(readNative(nativeOf(dir) + "/a\xfe.json"), QByteArray("second"));
}

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
