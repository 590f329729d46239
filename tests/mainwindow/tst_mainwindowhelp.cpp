/*
 * Runs the main window's help and about actions against a fixture adapter and checks what reaches
 * the disk, the desktop and the user. init() gives the test its own temporary folder through
 * TMPDIR and routes file URLs to the recorder. openWindow() then builds the window and trigger()
 * fires an action by its object name, after which the test compares the written copy, the recorded
 * URLs and the status bar text. The document tests are table driven and pair a Document with a
 * stale copy, an obstacle or an absent resource. cleanup() puts back the environment, the URL
 * handler and the folder's permissions before the next test.
 */
#include "FixtureControl.h"
#include "MainWindow.h"
#include "OrdinaryFileAccess.h"
#include "VexadictConfig.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// Collects the URLs the window hands to the desktop, in place of a browser.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Kept in order and with duplicates, so a test can compare the whole list and notice a missing
    // or an extra opening.
    QList<QUrl> urls;

public slots:
    // Looked up by its name as a string in init(), so it must stay an invokable slot taking one
    // QUrl; a rename here compiles but breaks the lookup.
    void open(const QUrl &url) { urls.append(url); }
};

// The Help menu: the two documents copied out of the program and opened, and the About box.
class TestMainWindowHelp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void documentIsWrittenAndOpened_data();
    void documentIsWrittenAndOpened();
    void helpKeyTwiceWritesAndOpensTwice();
    void unwritableCopyIsReported_data();
    void unwritableCopyIsReported();
    void missingResourceIsReported_data();
    void missingResourceIsReported();
    void aboutBoxNamesTheBuild_data();
    void aboutBoxNamesTheBuild();

private:
    void openWindow(const QString &adapter = FixtureControl::libraryPath());
    QString privateFolder() const;
    QString statusText() const { return window->statusBar()->currentMessage(); }
    void trigger(const QString &action);

    std::unique_ptr<FixtureControl> fixture;
    std::unique_ptr<QTemporaryDir> temp;
    // Null when TMPDIR was not set at all, which cleanup() tells apart from a variable set to an
    // empty value.
    QByteArray savedTmpDir;
    UrlRecorder recorder;
    std::unique_ptr<MainWindow> window;
};

namespace {

// A file that cannot be opened reads as empty, so a comparison proves that the file exists only if
// the expected content is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

enum class Obstacle {
    ReadOnlyTemporaryFolder,
    TemporaryFolderIsAFile,
    FolderIsALink,
    FolderOpenToOthers,
    FileNameTakenByAFolder
};

// Filled by position in the constants below, so the order of the fields matters: two swapped
// strings would still compile.
struct Document
{
    QString action;
    QString resource;
    QString fileName;
    QString loadFailure;
    QString writeFailure;
};

const Document kHelp{QStringLiteral("helpContentsAction"), QStringLiteral(":/docs/help.html"),
    QStringLiteral("vexadict_help.html"), QStringLiteral("Could not load the help documentation."),
    QStringLiteral("Could not write the help documentation to a temporary file.")};
const Document kLicenses{QStringLiteral("thirdPartyLicensesAction"),
    QStringLiteral(":/docs/third-party-licenses.html"),
    QStringLiteral("vexadict_third_party_licenses.html"),
    QStringLiteral("Could not load the third-party license text."),
    QStringLiteral("Could not write the third-party license text to a temporary file.")};

} // namespace

// QTest::addColumn and QFETCH carry these types in a QVariant, which needs them declared as
// metatypes, at global scope and after their full definition.
Q_DECLARE_METATYPE(Obstacle)
Q_DECLARE_METATYPE(Document)

void TestMainWindowHelp::initTestCase()
{
    windowtest::isolateSettings();
    savedTmpDir = qgetenv("TMPDIR");
}

void TestMainWindowHelp::init()
{
    fixture = std::make_unique<FixtureControl>();
    temp = std::make_unique<QTemporaryDir>();
    QVERIFY(temp->isValid());
    // Every copy of this test goes below a temporary folder of its own.
    qputenv("TMPDIR", QFile::encodeName(temp->path()));
    // Proves that Qt follows the variable just set, since the paths in these tests are built from
    // QDir::tempPath().
    QCOMPARE(QDir::tempPath(), QDir::cleanPath(temp->path()));
    recorder.urls.clear();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
}

void TestMainWindowHelp::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The window goes first, while its temporary folder and the fixture still exist.
    window.reset();
    if (savedTmpDir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmpDir);
    // One obstacle takes away the write permission of this folder; without it back, QTemporaryDir
    // could not remove what lies inside.
    QFile::setPermissions(
        temp->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    temp.reset();
    fixture.reset();
}

void TestMainWindowHelp::openWindow(const QString &adapter)
{
    window = std::make_unique<MainWindow>(adapter);
    window->resize(1000, 700);
}

QString TestMainWindowHelp::privateFolder() const
{
    // Computed anew on each call, so it follows a TMPDIR changed in mid-test. With TMPDIR at
    // /tmp/x and effective user 1000 it gives /tmp/x/vexadict-1000. Nothing is created here.
    return QDir::tempPath() + QStringLiteral("/vexadict-") + QString::number(geteuid());
}

void TestMainWindowHelp::trigger(const QString &action)
{
    // Needs a window from openWindow() and an action with exactly this object name, as the result
    // of the search is used unchecked.
    window->findChild<QAction *>(action)->trigger();
}

void TestMainWindowHelp::documentIsWrittenAndOpened_data()
{
    QTest::addColumn<Document>("document");
    QTest::addColumn<bool>("staleCopy");
    QTest::newRow("help") << kHelp << false;
    QTest::newRow("help over a longer stale copy") << kHelp << true;
    QTest::newRow("third-party licenses") << kLicenses << false;
    QTest::newRow("third-party licenses over a longer stale copy") << kLicenses << true;
}

void TestMainWindowHelp::documentIsWrittenAndOpened()
{
    QFETCH(Document, document);
    QFETCH(bool, staleCopy);

    const QByteArray resource = readAll(document.resource);
    // Guards the comparison below: an empty resource would equal the empty result that readAll()
    // gives for a copy never written.
    QVERIFY(resource.startsWith("<!DOCTYPE html>"));
    const QString copy = privateFolder() + QLatin1Char('/') + document.fileName;
    if (staleCopy) {
        QVERIFY(QDir().mkdir(privateFolder()));
        // The mode mkdir() leaves depends on the umask, so 0700 is set outright, the mode checked
        // at the end.
        QVERIFY(QFile::setPermissions(privateFolder(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // With 100 bytes more than the resource, a write that did not truncate would leave a tail
        // of x and fail the comparison.
        QVERIFY(writeFile(copy, QByteArray(resource.size() + 100, 'x')));
    }
    openWindow();
    trigger(document.action);

    QCOMPARE(readAll(copy), resource);
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(copy)});
    QCOMPARE(statusText(), QString());
    struct stat status = {};
    // lstat() does not follow a link, so a link to a folder would fail the S_ISDIR check instead
    // of passing as its target.
    QCOMPARE(lstat(QFile::encodeName(privateFolder()).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    QCOMPARE(status.st_mode & 0777, mode_t(0700));
    QCOMPARE(status.st_uid, geteuid());
}

void TestMainWindowHelp::helpKeyTwiceWritesAndOpensTwice()
{
    openWindow();
    window->show();
    window->activateWindow();
    // The key press has to reach a shortcut, and shortcuts respond only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const QString copy = privateFolder() + QStringLiteral("/vexadict_help.html");
    const QByteArray resource = readAll(kHelp.resource);

    QTest::keyClick(window.get(), Qt::Key_F1);
    QCOMPARE(readAll(copy), resource);
    // Spoils the first copy, so the next comparison can pass only if the second key press writes
    // the file again.
    QVERIFY(writeFile(copy, QByteArrayLiteral("edited in between")));
    QTest::keyClick(window.get(), Qt::Key_F1);
    QCOMPARE(readAll(copy), resource);
    QCOMPARE(recorder.urls, QList<QUrl>({QUrl::fromLocalFile(copy), QUrl::fromLocalFile(copy)}));
}

void TestMainWindowHelp::unwritableCopyIsReported_data()
{
    QTest::addColumn<Document>("document");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::newRow("read-only temporary folder") << kHelp << Obstacle::ReadOnlyTemporaryFolder;
    QTest::newRow("temporary folder that is a file") << kHelp << Obstacle::TemporaryFolderIsAFile;
    QTest::newRow("private folder replaced by a link to someone else's folder")
        << kHelp << Obstacle::FolderIsALink;
    QTest::newRow("private folder open to other users") << kHelp << Obstacle::FolderOpenToOthers;
    QTest::newRow("file name taken by a folder") << kHelp << Obstacle::FileNameTakenByAFolder;
    QTest::newRow("licenses in a read-only temporary folder")
        << kLicenses << Obstacle::ReadOnlyTemporaryFolder;
    QTest::newRow("licenses through a link") << kLicenses << Obstacle::FolderIsALink;
}

void TestMainWindowHelp::unwritableCopyIsReported()
{
    QFETCH(Document, document);
    QFETCH(Obstacle, obstacle);

    // The window is built before the obstacle exists, so the obstacle is met by the triggered
    // action and not by the start-up.
    openWindow();
    const QString victim = temp->filePath(QStringLiteral("victim"));
    const QString victimFile = victim + QLatin1Char('/') + document.fileName;
    switch (obstacle) {
    // Set up after the switch, because there the trigger has to run while the changed file access
    // is in force.
    case Obstacle::ReadOnlyTemporaryFolder:
        break;
    case Obstacle::TemporaryFolderIsAFile: {
        const QString file = temp->filePath(QStringLiteral("plain-file"));
        QVERIFY(writeFile(file, "not a folder"));
        // privateFolder() now lies below a plain file, where no folder can be created.
        qputenv("TMPDIR", QFile::encodeName(file));
        break;
    }
    case Obstacle::FolderIsALink:
        QVERIFY(QDir().mkdir(victim));
        // Carries the very name the copy would have, so a write through the link would replace
        // this content and show in the last check.
        QVERIFY(writeFile(victimFile, "precious"));
        QVERIFY(QFile::link(victim, privateFolder()));
        break;
    case Obstacle::FolderOpenToOthers:
        QVERIFY(QDir().mkdir(privateFolder()));
        // Gives mode 0703: the owner is right, but other users may enter the folder and change its
        // entries.
        QVERIFY(QFile::setPermissions(privateFolder(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::WriteOther | QFileDevice::ExeOther));
        break;
    case Obstacle::FileNameTakenByAFolder:
        // Creates the private folder and, inside it, a folder with the document's name, which
        // cannot be opened as a file for writing.
        QVERIFY(QDir().mkpath(privateFolder() + QLatin1Char('/') + document.fileName));
        QVERIFY(QFile::setPermissions(privateFolder(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        break;
    }

    if (obstacle == Obstacle::ReadOnlyTemporaryFolder) {
        // Mode 0505 lets nobody write by permission, though root is not bound by such bits.
        QVERIFY(QFile::setPermissions(temp->path(),
            QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                | QFileDevice::ExeOther));
        // Must live until the trigger below has returned, hence the block of its own. Where it has
        // no effect the row is skipped, since the write might then succeed.
        const OrdinaryFileAccess access;
        if (!access.isEffective())
            QSKIP("cannot take an ordinary user's file access");
        trigger(document.action);
    } else {
        trigger(document.action);
    }

    QCOMPARE(statusText(), document.writeFailure);
    QCOMPARE(recorder.urls, QList<QUrl>());
    if (obstacle == Obstacle::FolderIsALink)
        QCOMPARE(readAll(victimFile), QByteArray("precious"));
}

void TestMainWindowHelp::missingResourceIsReported_data()
{
    QTest::addColumn<Document>("document");
    QTest::newRow("help") << kHelp;
    QTest::newRow("third-party licenses") << kLicenses;
}

void TestMainWindowHelp::missingResourceIsReported()
{
    QFETCH(Document, document);

    openWindow();
    // Unregisters the compiled-in resources while the window stays open, so the document is gone
    // only at the time of the trigger.
    Q_CLEANUP_RESOURCE(vexadict_resources);
    QVERIFY(!QFile::exists(document.resource));
    trigger(document.action);
    // Comes before the comparisons because a failing one returns from the function at once, and
    // later tests need the resources.
    Q_INIT_RESOURCE(vexadict_resources);
    QVERIFY(QFile::exists(document.resource));

    QCOMPARE(statusText(), document.loadFailure);
    QCOMPARE(recorder.urls, QList<QUrl>());
    QVERIFY(!QFileInfo::exists(privateFolder() + QLatin1Char('/') + document.fileName));
}

void TestMainWindowHelp::aboutBoxNamesTheBuild_data()
{
    QTest::addColumn<bool>("adapterLoaded");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("shownVersion");
    QTest::newRow("the adapter's version") << true << "24.11.1.0 fixture"
                                           << "24.11.1.0 fixture";
    // Inserting the version and then calling arg() again would replace the markers inside it; the
    // row expects them unchanged.
    QTest::newRow("a version that reads like placeholders") << true << "%1 build %2 %4"
                                                            << "%1 build %2 %4";
    // Shown literally only if the version is escaped before it goes into the box's HTML.
    QTest::newRow("a version with markup characters") << true << "<b>24.11</b> & more"
                                                      << "<b>24.11</b> & more";
    QTest::newRow("no adapter loaded") << false << QString() << "unknown";
}

void TestMainWindowHelp::aboutBoxNamesTheBuild()
{
    QFETCH(bool, adapterLoaded);
    QFETCH(QString, version);
    QFETCH(QString, shownVersion);

    if (adapterLoaded) {
        fixture->setVersion(version);
        openWindow();
    } else {
        openWindow(temp->filePath(QStringLiteral("no-adapter.so")));
    }
    window->show();

    QString title;
    QString text;
    QList<QMessageBox::StandardButton> buttons;
    bool modal = false;
    QWidget *parent = nullptr;
    QTimer driver;
    // The trigger may not return until the box is closed, so the timer is started beforehand and
    // reads the box from within the event loop. A tick that finds no message box simply waits for
    // the next.
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the reading, so that no further tick appends the buttons a second time.
        driver.stop();
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton *button : box->buttons())
            buttons << box->standardButton(button);
        modal = box->isModal();
        parent = box->parentWidget();
        // Comes last, as the box may not outlive its closing; the checks use only the values
        // copied out.
        box->button(QMessageBox::Ok)->click();
    });
    driver.start(10);
    trigger(QStringLiteral("aboutAction"));
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);

    QCOMPARE(title, QStringLiteral("About vexadict"));
    QCOMPARE(buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QVERIFY(modal);
    QCOMPARE(parent, window.get());
    QVERIFY2(text.startsWith(QStringLiteral("<h3>vexadict " VEXADICT_VERSION "</h3>"
                                            "<p>A viewer for HALCON dictionary and object "
                                            "files.</p>")),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("<a href=\"" VEXADICT_MAKER_URL "\">")));

    // Renders the HTML as a reader sees it: an escaped &lt;b&gt; comes back as the characters <b>,
    // while a real tag would vanish from the plain text.
    QTextDocument shown;
    shown.setHtml(text);
    const QString plain = shown.toPlainText();
    QVERIFY2(
        plain.contains(QStringLiteral("Uses HALCON %1.").arg(shownVersion)), qPrintable(plain));
    QVERIFY(plain.contains(QStringLiteral("Built with Qt " QT_VERSION_STR ", used under the GNU "
                                          "Lesser General Public License v3 (see Help > "
                                          "Third-Party Licenses).")));
    QVERIFY(plain.contains(QStringLiteral("Git commit: " VEXADICT_GIT_REVISION)));
    QVERIFY(plain.contains(QStringLiteral(VEXADICT_MAKER_NAME)));
    // With an empty revision the search for the commit line above would match the bare label, so
    // the value is checked on its own.
    QVERIFY(!QStringLiteral(VEXADICT_GIT_REVISION).isEmpty());
}

QTEST_MAIN(TestMainWindowHelp)
#include "tst_mainwindowhelp.moc"
