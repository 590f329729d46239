#include "MainWindow.h"
#include "MessageBar.h"
#include "NavigableTreeWidget.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

// The conventions of desktop viewers that the window follows: errors that stay in view,
// reload on change, remembered geometry, fit mode, keyboard use, export names, drops, help.
class TestMainWindowDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadErrorStaysUntilNextLoad_data();
    void loadErrorStaysUntilNextLoad();
    void loadErrorBarFollowsPalette_data();
    void loadErrorBarFollowsPalette();

private:
    QString write(const QString &relativePath, const QByteArray &content);
    void openWindow();
    QAction *action(const char *name) const { return window->findChild<QAction *>(name); }
    NavigableTreeWidget *tree() const { return window->treeWidget; }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainWindow> window;
};

void TestMainWindowDesktop::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("vexadict-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_mainwindowdesktop"));
}

void TestMainWindowDesktop::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestMainWindowDesktop::cleanup()
{
    window.reset();
    dir.reset();
    QApplication::setPalette(QPalette());
}

QString TestMainWindowDesktop::write(const QString &relativePath, const QByteArray &content)
{
    const QString path = dir->filePath(relativePath);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return path;
}

void TestMainWindowDesktop::openWindow()
{
    window = std::make_unique<MainWindow>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    window->resize(800, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestMainWindowDesktop::loadErrorStaysUntilNextLoad_data()
{
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("message");
    QTest::newRow("parse failure")
        << QStringLiteral("1.json") << QStringLiteral("Failed to parse 1.json: ");
    QTest::newRow("missing file") << QStringLiteral("missing.json")
                                  << QStringLiteral("File not found: %1/missing.json");
    QTest::newRow("unsupported file")
        << QStringLiteral("notes.txt") << QStringLiteral("Unsupported file type: %1/notes.txt");
}

void TestMainWindowDesktop::loadErrorStaysUntilNextLoad()
{
    QFETCH(QString, opened);
    QFETCH(QString, message);
    write(QStringLiteral("1.json"), "{\"broken\": ");
    write(QStringLiteral("2.json"), "{\"k\": 1}");
    write(QStringLiteral("notes.txt"), "text");
    message = message.arg(dir->path());
    openWindow();
    window->openPath(dir->filePath(opened));

    MessageBar *bar = window->loadErrorBar;
    QVERIFY(bar->isVisible());
    QVERIFY2(bar->text().startsWith(message), qPrintable(bar->text()));
    // The status bar says the same, as it always has.
    QCOMPARE(window->statusBar()->currentMessage(), bar->text());
    // The message outlives the status bar's: it stays until the next load.
    window->statusBar()->clearMessage();
    QVERIFY(bar->isVisible());

    window->openPath(dir->filePath(QStringLiteral("2.json")));
    QVERIFY(!bar->isVisible());
    QCOMPARE(tree()->topLevelItemCount(), 1);
}

void TestMainWindowDesktop::loadErrorBarFollowsPalette_data()
{
    QTest::addColumn<QColor>("windowColour");
    QTest::newRow("light") << QColor(239, 239, 239);
    QTest::newRow("dark") << QColor(40, 40, 40);
}

void TestMainWindowDesktop::loadErrorBarFollowsPalette()
{
    QFETCH(QColor, windowColour);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, windowColour);
    QApplication::setPalette(palette);
    openWindow();
    window->openPath(dir->filePath(QStringLiteral("missing.json")));
    MessageBar *bar = window->loadErrorBar;
    const QImage shot = bar->grab().toImage();
    const QColor background = shot.pixelColor(shot.width() / 2, shot.height() - 3);
    // Red-tinted, and as light or dark as the window around it.
    QVERIFY2(background.red() > background.green() + 20, qPrintable(background.name()));
    QVERIFY2(qAbs(background.lightness() - windowColour.lightness()) < 60,
        qPrintable(background.name()));
}

QTEST_MAIN(TestMainWindowDesktop)
#include "tst_mainwindowdesktop.moc"
