// Loading in a worker thread: the window stays live and shows the file being loaded; Cancel
// keeps the previous document; a failed load reports as before; Page Down during a load gives
// it up for the next file; a step releases the previous document before the next is built; the
// columns fit the tree's font even when it changes during the load.
#include "HalconAdapterClient.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

QJsonObject smallDocument(const QString &label)
{
    return QJsonObject{
        {"children", QJsonArray{QJsonObject{{"label", label}, {"values", QJsonArray{1}}}}}};
}

// Long enough to load that a request comes in while it runs.
QJsonObject largeDocument()
{
    return QJsonObject{{"children",
        QJsonArray{QJsonObject{{"label", "big"},
            {"children",
                QJsonArray{QJsonObject{
                    {"label", "k{i}"}, {"values", QJsonArray{7}}, {"repeat", 1500000}}}}}}}};
}

} // namespace

class TestMainWindowLoading : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cancelKeepsPreviousDocument();
    void failedLoadReportsAsBefore();
    void pageDownDuringLoadLoadsTheNextFile();
    void columnsFollowAFontChangedDuringLoad();

private:
    // Runs during the next load, once the window shows it, with the window's event loop live.
    void whileLoading(const std::function<void()> &action);
    QString write(const QString &folder, const QString &name, const QJsonObject &content);
    QTreeWidget *tree() const { return windowtest::treeOf(*window); }
    QString firstRowText() const
    {
        return tree()->topLevelItemCount() ? tree()->topLevelItem(0)->text(0) : QString();
    }

    FixtureControl fixture;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<MainWindow> window;
    bool actionRan = false;
};

void TestMainWindowLoading::init()
{
    windowtest::isolateSettings();
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    window = windowtest::makeWindow();
    window->show();
    actionRan = false;
}

void TestMainWindowLoading::cleanup()
{
    window.reset();
    folder.reset();
}

QString TestMainWindowLoading::write(
    const QString &subfolder, const QString &name, const QJsonObject &content)
{
    QDir(folder->path()).mkpath(subfolder);
    const QString path = folder->filePath(subfolder + QLatin1Char('/') + name);
    return FixtureControl::writeFixture(path, content) ? path : QString();
}

void TestMainWindowLoading::whileLoading(const std::function<void()> &action)
{
    auto *poll = new QTimer(window.get());
    poll->setInterval(1);
    connect(poll, &QTimer::timeout, window.get(), [this, poll, action] {
        auto *panel = window->findChild<QWidget *>(QStringLiteral("loadPanel"));
        if (!panel || !panel->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        actionRan = true;
        action();
    });
    poll->start();
}

void TestMainWindowLoading::cancelKeepsPreviousDocument()
{
    window->openPath(write(QStringLiteral("a"), QStringLiteral("small.hdict"),
        smallDocument(QStringLiteral("previous"))));
    QCOMPARE(firstRowText(), QStringLiteral("previous"));
    const DictNode *previousRoot = window->documentRoot.get();
    const QString title = window->windowTitle();
    const QString position = window->findChild<QLabel *>(QStringLiteral("positionLabel"))->text();

    QString shownWhileLoading;
    whileLoading([&] {
        shownWhileLoading = window->findChild<QLabel *>(QStringLiteral("loadLabel"))->text();
        // The previous document is still there to read while the next one loads.
        QCOMPARE(firstRowText(), QStringLiteral("previous"));
        window->findChild<QPushButton *>(QStringLiteral("loadCancelButton"))->click();
    });
    window->openPath(write(QStringLiteral("b"), QStringLiteral("big.hdict"), largeDocument()));
    QVERIFY(actionRan);
    QVERIFY2(shownWhileLoading.startsWith(QStringLiteral("Loading big.hdict")),
        qPrintable(shownWhileLoading));
    QVERIFY(!window->findChild<QWidget *>(QStringLiteral("loadPanel"))->isVisible());
    QCOMPARE(window->documentRoot.get(), previousRoot);
    QCOMPARE(firstRowText(), QStringLiteral("previous"));
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("positionLabel"))->text(), position);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Loading big.hdict cancelled"));
    // The previous document's handles still work: its reader was not used for the next one.
    tree()->setCurrentItem(tree()->topLevelItem(0));
    QCOMPARE(window->client->fullValueText(window->documentRoot->children.front()->handle),
        QStringLiteral("1"));
}

void TestMainWindowLoading::failedLoadReportsAsBefore()
{
    window->openPath(write(
        QStringLiteral("a"), QStringLiteral("1.hdict"), smallDocument(QStringLiteral("previous"))));
    window->openPath(write(QStringLiteral("b"), QStringLiteral("bad.hdict"),
        QJsonObject{{"parseError", "broken at line 3"}}));
    QCOMPARE(window->statusBar()->currentMessage(),
        QStringLiteral("Failed to parse bad.hdict: broken at line 3"));
    QCOMPARE(tree()->topLevelItemCount(), 0);
    QVERIFY(!window->documentRoot);
    QCOMPARE(window->windowTitle(), QStringLiteral("bad.hdict — vexadict"));
}

void TestMainWindowLoading::pageDownDuringLoadLoadsTheNextFile()
{
    const QString first = write(
        QStringLiteral("f"), QStringLiteral("1.hdict"), smallDocument(QStringLiteral("one")));
    write(QStringLiteral("f"), QStringLiteral("2.hdict"), largeDocument());
    write(QStringLiteral("f"), QStringLiteral("3.hdict"), smallDocument(QStringLiteral("three")));
    window->openPath(first);
    QCOMPARE(firstRowText(), QStringLiteral("one"));
    const std::weak_ptr<DictNode> previous = window->documentRoot;

    QAction *next = window->findChild<QAction *>(QStringLiteral("nextFileAction"));
    bool releasedBeforeBuilt = false;
    QString positionWhileLoading;
    whileLoading([&] {
        releasedBeforeBuilt = previous.expired() && tree()->topLevelItemCount() == 0;
        positionWhileLoading = window->findChild<QLabel *>(QStringLiteral("positionLabel"))->text();
        next->trigger();
    });
    next->trigger();
    QVERIFY(actionRan);
    QVERIFY(releasedBeforeBuilt);
    QCOMPARE(positionWhileLoading, QStringLiteral("2 / 3 — 2.hdict"));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("positionLabel"))->text(),
        QStringLiteral("3 / 3 — 3.hdict"));
    QCOMPARE(firstRowText(), QStringLiteral("three"));
    QCOMPARE(window->windowTitle(), QStringLiteral("3.hdict — vexadict"));
}

// The worker measures the labels in the font the tree had when the load began.
void TestMainWindowLoading::columnsFollowAFontChangedDuringLoad()
{
    whileLoading([&] {
        QFont larger = tree()->font();
        larger.setPointSizeF(larger.pointSizeF() * 2);
        tree()->setFont(larger);
    });
    window->openPath(write(QStringLiteral("b"), QStringLiteral("big.hdict"), largeDocument()));
    QVERIFY(actionRan);
    QCOMPARE(firstRowText(), QStringLiteral("big"));
    const int keyWidth = tree()->columnWidth(0);
    const int typeWidth = tree()->columnWidth(1);
    window->resizeKeyAndTypeColumnsToContent();
    QCOMPARE(tree()->columnWidth(0), keyWidth);
    QCOMPARE(tree()->columnWidth(1), typeWidth);
    // The larger font made a difference to begin with.
    tree()->setFont(QApplication::font());
    window->resizeKeyAndTypeColumnsToContent();
    QVERIFY(tree()->columnWidth(0) < keyWidth);
}

QTEST_MAIN(TestMainWindowLoading)

#include "tst_mainwindowloading.moc"
