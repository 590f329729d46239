// HalconAdapterClient's saves with progress: through the adapter's call with progress where the
// library exports it, and the older save calls, exactly as without progress, where it does not.
#include "FixtureControl.h"
#include "HalconAdapterClient.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// Each row opens its own fixture and client through open(), performs one save and checks three
// things against each other: the returned result, the SaveProgress counters and flags, and the
// calls the fixture recorded. FixtureControl and the client are given the same library path, so
// what is set on the one governs the saves of the other.
class TestSaveProgress : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void save_data();
    void save();
    void cancelWhileSaving_data();
    void cancelWhileSaving();
    void hasSaveProgress_data();
    void hasSaveProgress();

private:
    // Opens the client on the fixture, or on its copy without saving with progress, and parses
    // a document of two iconic nodes of two and three objects.
    void open(bool older);

    // Lives as long as the test object, so files of one row are still there in the next; the tests
    // therefore remove their target before saving.
    QTemporaryDir dir;
    std::unique_ptr<FixtureControl> fixture;
    std::unique_ptr<HalconAdapterClient> client;
    std::shared_ptr<DictNode> root;
    // Raw handles copied from the children of root, in document order; they own nothing and are
    // used only while root is held.
    QList<void *> nodes;
};

namespace {

// The objects are identical regions; what matters to these tests is how many there are, since
// progress is counted in objects.
QJsonObject iconic(const QString &label, int objects)
{
    const QJsonObject region{{"region", QJsonArray{QJsonArray{0, 0, 1}}}};
    QJsonArray list;
    for (int i = 0; i < objects; ++i)
        list.append(region);
    return QJsonObject{{"label", label}, {"kind", "iconic"}, {"objects", list}};
}

QString libraryPath(bool older)
{
    return older ? QStringLiteral(VEXADICT_FIXTURE_WITHOUT_SAVE_PROGRESS)
                 : FixtureControl::libraryPath();
}

} // namespace

void TestSaveProgress::init()
{
    QVERIFY(dir.isValid());
}

void TestSaveProgress::cleanup()
{
    // Taken down in reverse order of open(): the handles before the tree they came from, the tree
    // before the client that parsed it, and the fixture last.
    nodes.clear();
    root.reset();
    client.reset();
    fixture.reset();
}

void TestSaveProgress::open(bool older)
{
    fixture = std::make_unique<FixtureControl>(libraryPath(older));
    QVERIFY(fixture->isOpen());
    client = std::make_unique<HalconAdapterClient>(libraryPath(older));
    QVERIFY(client->isLoaded());
    const QString path = dir.filePath(QStringLiteral("objects.hobj"));
    QVERIFY(FixtureControl::writeFixture(
        path, QJsonObject{{"children", QJsonArray{iconic("two", 2), iconic("three", 3)}}}));
    root = client->parseObjectFile(path);
    QVERIFY(root && root->children.size() == 2);
    nodes = {root->children[0]->handle, root->children[1]->handle};
    // Clears what parsing left in the fixture's record, so that save() can compare the complete
    // list of calls with those of the save alone.
    fixture->reset();
}

// The call column holds the start of the expected record, to which save() adds the target and the
// result. Result is 1 for saved, 0 for refused and -1 for cancelled. Total counts objects, not
// nodes: 2 for the first node, 2 + 3 = 5 for both, and 0 where the save was refused or the older
// calls report no progress.
void TestSaveProgress::save_data()
{
    QTest::addColumn<bool>("older");
    QTest::addColumn<bool>("several");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("cancelFirst"); // a cancel asked for before the save starts
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("result");
    QTest::addColumn<qint64>("total");

    const QString progress = QStringLiteral("vx_save_objects_as_with_progress r1");
    QTest::newRow("one node") << false << false << false << false << progress + " #1"
                              << "1" << qint64(2);
    QTest::newRow("two nodes") << false << true << false << false << progress + " #1 #2"
                               << "1" << qint64(5);
    QTest::newRow("refused") << false << true << true << false << progress + " #1 #2"
                             << "0" << qint64(0);
    // The adapter is still called and still reports the total of 5; it is the adapter that answers
    // -1, not the client that skips the call.
    QTest::newRow("cancelled before it starts")
        << false << true << false << true << progress + " #1 #2"
        << "-1" << qint64(5);
    QTest::newRow("older adapter, one node")
        << true << false << false << false << "vx_save_object_as r1 #1"
        << "1" << qint64(0);
    QTest::newRow("older adapter, two nodes")
        << true << true << false << false << "vx_save_objects_as r1 #1 #2"
        << "1" << qint64(0);
    QTest::newRow("older adapter, refused")
        << true << false << true << false << "vx_save_object_as r1 #1"
        << "0" << qint64(0);
    // The older calls cannot be stopped; the save goes as without progress.
    QTest::newRow("older adapter, cancel asked for")
        << true << true << false << true << "vx_save_objects_as r1 #1 #2"
        << "1" << qint64(0);
}

void TestSaveProgress::save()
{
    QFETCH(bool, older);
    QFETCH(bool, several);
    QFETCH(bool, refused);
    QFETCH(bool, cancelFirst);
    QFETCH(QString, call);
    QFETCH(QString, result);
    QFETCH(qint64, total);
    open(older);
    // Must follow open(), which creates the fixture.
    if (refused)
        fixture->refuse("save", QStringLiteral("disk full"));
    const QString target = dir.filePath(QStringLiteral("saved.hobj"));
    // A file left by an earlier row would make the check of the save record fail for a save that
    // wrote nothing.
    QFile::remove(target);
    SaveProgress progress;
    progress.cancelRequested = cancelFirst;
    // A marker text, to show that a successful save leaves the caller's error string alone.
    QString error = QStringLiteral("untouched");
    const bool saved = several ? client->saveObjectsAs(nodes, target, &error, &progress)
                               : client->saveObjectAs(nodes.front(), target, &error, &progress);

    QCOMPARE(saved, result == QLatin1String("1"));
    QCOMPARE(progress.cancelled.load(), result == QLatin1String("-1"));
    // For two nodes cancelled early this reads "vx_save_objects_as_with_progress r1 #1 #2 <target>
    // -> -1". A save that fails or is cancelled must be followed by exactly one request for the
    // reader's last error, and a successful one by none.
    QStringList expected{call + " " + target + " -> " + result};
    if (!saved)
        expected.append(QStringLiteral("vx_reader_last_error r1"));
    QCOMPARE(fixture->calls(), expected);
    QCOMPARE(error,
        result == QLatin1String("1")       ? QStringLiteral("untouched")
            : result == QLatin1String("0") ? QStringLiteral("disk full")
                                           : QStringLiteral("Cancelled"));
    QCOMPARE(progress.total.load(), total);
    // In these rows a save that does not succeed stops before its first object, so done stays 0
    // even where total is 5.
    QCOMPARE(progress.done.load(), saved ? total : 0);
    QCOMPARE(FixtureControl::readSaveRecord(target).isEmpty(), !saved);
}

// The stall is the number of objects done when the adapter holds the save; the document has five,
// so 0, 2 and 5 cover the start, the middle and the end.
void TestSaveProgress::cancelWhileSaving_data()
{
    QTest::addColumn<int>("stall");
    QTest::addRow("after none of five") << 0;
    QTest::addRow("after two of five") << 2;
    QTest::addRow("after all five, before the target is replaced") << 5;
}

// The save runs in a thread of its own, as the window runs it, and is cancelled while the
// adapter holds it at a frame.
void TestSaveProgress::cancelWhileSaving()
{
    QFETCH(int, stall);
    open(false);
    fixture->setSaveStall(stall);
    const QString target = dir.filePath(QStringLiteral("held.hobj"));
    QFile::remove(target);
    SaveProgress progress;
    QString error;
    // Starts as true so that the later check passes only if the thread stored false.
    bool saved = true;
    // The thread works on these locals by reference, so it has to be joined before the function
    // returns.
    std::thread saving([&] { saved = client->saveObjectsAs(nodes, target, &error, &progress); });
    // Let go of the thread on every way out, also a failed check.
    const auto join = qScopeGuard([&] {
        // Without the request a held save might not end and join() would block; joinable() is
        // false after the normal path has already joined.
        progress.cancelRequested = true;
        if (saving.joinable())
            saving.join();
    });
    // Both counters are needed: with a stall of 0, done is 0 before the save has begun too, and
    // only the total of 5 shows that it is under way.
    QTRY_VERIFY(progress.total.load() == 5 && progress.done.load() == stall);
    progress.cancelRequested = true;
    // saved and error are plain variables written by the thread, so they may be read only after
    // the join.
    saving.join();
    QVERIFY(!saved);
    QVERIFY(progress.cancelled);
    QCOMPARE(error, QStringLiteral("Cancelled"));
    // Holds for the stall of five as well: even with each object done, a cancelled save must not
    // leave a target file.
    QVERIFY(!QFileInfo::exists(target));
}

void TestSaveProgress::hasSaveProgress_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<bool>("expected");
    QTest::newRow("fixture") << FixtureControl::libraryPath() << true;
    QTest::newRow("older fixture")
        << QStringLiteral(VEXADICT_FIXTURE_WITHOUT_SAVE_PROGRESS) << false;
    // A library that cannot be loaded must give a plain false from a client that was still
    // constructed.
    QTest::newRow("no library") << QStringLiteral("missing.so") << false;
}

void TestSaveProgress::hasSaveProgress()
{
    QFETCH(QString, library);
    QFETCH(bool, expected);
    const HalconAdapterClient loaded(library);
    QCOMPARE(loaded.hasSaveProgress(), expected);
}

QTEST_GUILESS_MAIN(TestSaveProgress)

#include "tst_saveprogress.moc"
