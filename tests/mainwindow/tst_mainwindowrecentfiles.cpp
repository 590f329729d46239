/*
 * Opens files and folders in a real MainWindow and compares what its recent-files menu and the
 * QSettings value then hold. init() builds a fresh window over an empty list in a fresh temporary
 * folder, and cleanup() takes both down again. The tests act through openPath() or by triggering
 * menu actions, then read the menu back through entries() and the list through QSettings. Both are
 * expected to hold the same paths in the same order, most recent first.
 */
#include "MainWindow.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

// The recent-files list, its menu and its one settings value.
class TestMainWindowRecentFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openedPathsFormTheList_data();
    void openedPathsFormTheList();
    void clearingEmptiesMenuAndSettings();
    void storedListIsCutWhenRead_data();
    void storedListIsCutWhenRead();
    void choosingAnEntry_data();
    void choosingAnEntry();

private:
    QString write(const QString &name);
    QMenu *menu() const { return window->findChild<QMenu *>("recentFilesMenu"); }
    QList<QAction *> entries() const;

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainWindow> window;
    QString previousWorkingDir;
};

namespace {

const QString kKey = QStringLiteral("recentFiles");

// Writes the list straight into the settings file, as a hand-edited or corrupt file holds it:
// QSettings itself takes minutes to write 100,000 entries under the address sanitizer.
bool storeAsFileHoldsIt(const QStringList &paths)
{
    // The text is INI: a key without a group sits under [General], and QSettings splits an
    // unquoted value at its commas into a string list. The paths must therefore hold no commas,
    // quotes or backslashes.
    const QString path = QSettings().fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write("[General]\n" + kKey.toUtf8() + "=" + paths.join(", ").toUtf8() + "\n") > 0;
}

} // namespace

void TestMainWindowRecentFiles::initTestCase()
{
    windowtest::isolateSettings();
}

void TestMainWindowRecentFiles::init()
{
    // The key has to go before the window is built, so that the window starts with an empty list.
    QSettings().remove(kKey);
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    previousWorkingDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    window = std::make_unique<MainWindow>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
}

void TestMainWindowRecentFiles::cleanup()
{
    // The window goes first, then the working folder is left, because some platforms refuse to
    // delete a folder that is a process's working folder.
    window.reset();
    QDir::setCurrent(previousWorkingDir);
    dir.reset();
    QSettings().remove(kKey);
}

QString TestMainWindowRecentFiles::write(const QString &name)
{
    // Parent folders are made as needed, since QFile::open() does not create them. An empty string
    // means the file could not be opened, for example because a folder has that name.
    const QString path = dir->filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("{\"k\": 1}");
    return path;
}

QList<QAction *> TestMainWindowRecentFiles::entries() const
{
    QList<QAction *> result;
    // Path entries carry their path as action data, which sets them apart from the clear action
    // and from the placeholder of an empty list.
    for (QAction *action : menu()->actions()) {
        if (!action->isSeparator() && action->data().isValid())
            result << action;
    }
    return result;
}

void TestMainWindowRecentFiles::openedPathsFormTheList_data()
{
    // Paths are relative to the temporary folder, which is also the working folder.
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QStringList>("expected");
    QStringList eleven;
    QStringList lastTen;
    // Opening f1 to f11 pushes out f1, the oldest, so f11 down to f2 remain. The file name is the
    // same throughout, so entries have to be told apart by their full path.
    for (int i = 1; i <= 11; ++i)
        eleven << QStringLiteral("f%1/x.json").arg(i);
    for (int i = 11; i >= 2; --i)
        lastTen << QStringLiteral("f%1/x.json").arg(i);
    QTest::newRow("eleven leave ten") << eleven << lastTen;
    // After a, b, c the list reads c, b, a; reopening a lifts it to the front without a second
    // entry, giving a, c, b.
    QTest::newRow("reopened entry moves to the front") << QStringList{
        "a.json", "b.json", "c.json", "a.json"} << QStringList{"a.json", "c.json", "b.json"};
    QTest::newRow("./x and x are one entry")
        << QStringList{"./x.json", "x.json"} << QStringList{"x.json"};
    QTest::newRow("a folder with and without a trailing slash")
        << QStringList{"sub/", "a.json", "sub"} << QStringList{"sub", "a.json"};
    QTest::newRow("folders count too")
        << QStringList{"a.json", "sub"} << QStringList{"sub", "a.json"};
    QTest::newRow("ampersand") << QStringList{"R&D/x.json"} << QStringList{"R&D/x.json"};
}

void TestMainWindowRecentFiles::openedPathsFormTheList()
{
    QFETCH(QStringList, opened);
    QFETCH(QStringList, expected);
    QVERIFY(QDir().mkpath(dir->filePath("sub")));
    for (const QString &path : opened) {
        // Paths beginning with sub stand for the folder made above, so no file is written for
        // them.
        if (!path.startsWith(QLatin1String("sub")))
            QVERIFY(!write(path).isEmpty());
        window->openPath(path);
    }

    QStringList absolute;
    for (const QString &path : expected)
        absolute << QDir(dir->path()).filePath(path);
    QCOMPARE(QSettings().value(kKey).toStringList(), absolute);

    const QList<QAction *> shown = entries();
    QCOMPARE(shown.size(), absolute.size());
    for (int i = 0; i < shown.size(); ++i) {
        QString escaped = absolute.at(i);
        // A single & in an action's text marks the shortcut letter, and && shows a plain one.
        // R&D/x.json is thus R&&D/x.json in the text, while data, tool tip and status tip keep the
        // real path.
        escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QCOMPARE(shown.at(i)->text(), QStringLiteral("%1. %2").arg(i + 1).arg(escaped));
        QCOMPARE(shown.at(i)->data().toString(), absolute.at(i));
        QCOMPARE(shown.at(i)->toolTip(), absolute.at(i));
        QCOMPARE(shown.at(i)->statusTip(), absolute.at(i));
    }
    const QList<QAction *> all = menu()->actions();
    QVERIFY(all.at(all.size() - 2)->isSeparator());
    QCOMPARE(all.last(), window->findChild<QAction *>("clearRecentFilesAction"));
    QCOMPARE(all.size(), shown.size() + 2);
}

void TestMainWindowRecentFiles::clearingEmptiesMenuAndSettings()
{
    window->openPath(write("a.json"));
    QVERIFY(QSettings().contains(kKey));
    window->findChild<QAction *>("clearRecentFilesAction")->trigger();
    QVERIFY(!QSettings().contains(kKey));
    const QList<QAction *> all = menu()->actions();
    // The separator and the clear action are gone as well; one disabled placeholder remains.
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first()->text(), QStringLiteral("(No Recent Files)"));
    QVERIFY(!all.first()->isEnabled());
}

void TestMainWindowRecentFiles::storedListIsCutWhenRead_data()
{
    // A settings file may hold any number of entries (edited by hand or corrupt); the window
    // keeps the first ten, most recent first, and the menu never grows beyond them.
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("kept");
    QTest::newRow("nine") << 9 << 9;
    QTest::newRow("ten") << 10 << 10;
    QTest::newRow("eleven") << 11 << 10;
    QTest::newRow("a hundred thousand") << 100000 << 10;
}

void TestMainWindowRecentFiles::storedListIsCutWhenRead()
{
    QFETCH(int, stored);
    QFETCH(int, kept);
    QStringList paths;
    for (int i = 0; i < stored; ++i)
        paths << dir->filePath(QStringLiteral("f%1.json").arg(i));
    QVERIFY(storeAsFileHoldsIt(paths));
    // Shows that QSettings reads the hand-written file in full, so that a shorter menu below is
    // the window's doing.
    QCOMPARE(QSettings().value(kKey).toStringList().size(), stored);
    // The window from init() was built while the key was absent, so a new one is needed to read
    // the stored list.
    window = std::make_unique<MainWindow>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));

    const QList<QAction *> shown = entries();
    QCOMPARE(shown.size(), kept);
    for (int i = 0; i < kept; ++i)
        QCOMPARE(shown.at(i)->data().toString(), paths.at(i));

    // The next change writes back the cut list with the new entry in front.
    const QString opened = write("new.json");
    window->openPath(opened);
    const QStringList after = QSettings().value(kKey).toStringList();
    // Nine kept entries grow to ten; ten stay ten, as the new path pushes out the last one.
    QCOMPARE(after.size(), std::min(kept + 1, 10));
    QCOMPARE(after.first(), opened);
    QCOMPARE(after.mid(1), paths.mid(0, after.size() - 1));
}

namespace {

enum class Change { None, Deleted, ReplacedByUnsupportedFile };

} // namespace

void TestMainWindowRecentFiles::choosingAnEntry_data()
{
    // "older" is opened first, "newer" second; the older entry is then changed and chosen.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("listAfter");
    QTest::newRow("opens and moves to the front")
        << Change::None << QString() << QStringList{"older", "newer/b.json"};
    QTest::newRow("deleted: removed at once")
        << Change::Deleted << QStringLiteral("File not found: %1") << QStringList{"newer/b.json"};
    QTest::newRow("now unsupported: stays")
        << Change::ReplacedByUnsupportedFile << QStringLiteral("Unsupported file type: %1")
        << QStringList{"newer/b.json", "older"};
}

void TestMainWindowRecentFiles::choosingAnEntry()
{
    QFETCH(Change, change);
    QFETCH(QString, message);
    QFETCH(QStringList, listAfter);
    QVERIFY(!write("older/a.json").isEmpty());
    const QString older = dir->filePath("older");
    window->openPath(older);
    window->openPath(write("newer/b.json"));
    // The folder has to be gone before a plain file can take its name.
    if (change != Change::None)
        QVERIFY(QDir(older).removeRecursively());
    if (change == Change::ReplacedByUnsupportedFile)
        QVERIFY(!write("older").isEmpty());

    // Opened first, so it stands last. Choosing an entry can reorder or shorten the list, so the
    // entries are fetched again afterwards.
    QAction *entry = entries().last();
    QCOMPARE(entry->data().toString(), older);
    entry->trigger();

    // replace() leaves the empty message of the first row as it is, whereas arg() would warn about
    // a missing placeholder.
    QCOMPARE(window->statusBar()->currentMessage(), QString(message).replace("%1", older));
    if (change == Change::None)
        QCOMPARE(window->windowTitle(), QStringLiteral("a.json — vexadict"));
    QStringList expected;
    for (const QString &path : listAfter)
        expected << dir->filePath(path);
    QCOMPARE(QSettings().value(kKey).toStringList(), expected);
    QStringList shown;
    for (const QAction *action : entries())
        shown << action->data().toString();
    QCOMPARE(shown, expected);
}

QTEST_MAIN(TestMainWindowRecentFiles)
#include "tst_mainwindowrecentfiles.moc"
