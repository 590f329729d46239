#include "MainWindow.h"

#include "HalconAdapterClient.h"
#include "HelpBrowserWindow.h"
#include "StatusBarTimeouts.h"
#include "VexadictConfig.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStatusBar>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The shared temporary folder lets any local user place a link under a fixed name there and
// have us overwrite the file it points to, so the copies go into a folder of the user's own.
// A folder of that name that is not a real directory of ours, closed to everyone else, is
// refused rather than repaired: someone else may already have put something inside.
QString privateTemporaryFolder()
{
    const uid_t user = geteuid();
    const QString folder = QDir::tempPath() + QStringLiteral("/vexadict-") + QString::number(user);
    const QByteArray nativePath = QFile::encodeName(folder);
    if (mkdir(nativePath.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return QString();
    struct stat status = {};
    if (lstat(nativePath.constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != user || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QString();
    return folder;
}

// An external browser cannot read the program's resources, so the document is handed over as
// a file. False with nothing opened when the copy cannot be written; opened tells whether a
// handler took the file.
bool writeAndOpenCopy(const QByteArray &content, const QString &fileName, bool *opened)
{
    *opened = false;
    const QString folder = privateTemporaryFolder();
    if (folder.isEmpty())
        return false;
    QFile target(folder + QLatin1Char('/') + fileName);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = target.write(content) == content.size() && target.flush();
    target.close();
    if (!written)
        return false;
    *opened = QDesktopServices::openUrl(QUrl::fromLocalFile(target.fileName()));
    return true;
}

} // namespace

void MainWindow::onHelpContents()
{
    QFile resource(QStringLiteral(":/docs/help.html"));
    if (!resource.open(QIODevice::ReadOnly)) {
        statusBar()->showMessage(tr("Could not load the help documentation."), kNoticeTimeout);
        return;
    }
    bool opened = false;
    if (!writeAndOpenCopy(resource.readAll(), QStringLiteral("vexadict_help.html"), &opened)) {
        statusBar()->showMessage(
            tr("Could not write the help documentation to a temporary file."), kNoticeTimeout);
    }
    // Help must show something: without a handler it opens in a window of the program's own.
    if (!opened)
        showOwnDocumentWindow(&helpWindow, QStringLiteral("qrc:/docs/help.html"));
}

void MainWindow::onThirdPartyLicenses()
{
    QFile resource(QStringLiteral(":/docs/third-party-licenses.html"));
    if (!resource.open(QIODevice::ReadOnly)) {
        statusBar()->showMessage(
            tr("Could not load the third-party license text."), kNoticeTimeout);
        return;
    }
    bool opened = false;
    if (!writeAndOpenCopy(
            resource.readAll(), QStringLiteral("vexadict_third_party_licenses.html"), &opened)) {
        statusBar()->showMessage(
            tr("Could not write the third-party license text to a temporary file."),
            kNoticeTimeout);
    }
    if (!opened)
        showOwnDocumentWindow(
            &licensesWindow, QStringLiteral("qrc:/docs/third-party-licenses.html"));
}

void MainWindow::showOwnDocumentWindow(HelpBrowserWindow **window, const QString &document)
{
    if (!*window)
        *window = new HelpBrowserWindow(QUrl(document), this);
    (*window)->show();
    (*window)->raise();
    (*window)->activateWindow();
}

void MainWindow::onAbout()
{
    // One arg() call for all values, so that a value that itself reads like "%1" is shown as
    // it is instead of being replaced again.
    const QString text
        = tr("<h3>vexadict %1</h3>"
             "<p>A viewer for HALCON dictionary and object files.</p>"
             "<p>Made by %5, <a href=\"%6\">%6</a></p>"
             "<p>Uses HALCON %2.<br>Built with Qt %3, used under the GNU Lesser General Public "
             "License v3 (see Help &gt; Third-Party Licenses).<br>Git commit: %4</p>")
              .arg(QStringLiteral(VEXADICT_VERSION), client->halconVersion().toHtmlEscaped(),
                  QStringLiteral(QT_VERSION_STR), QStringLiteral(VEXADICT_GIT_REVISION),
                  QStringLiteral(VEXADICT_MAKER_NAME).toHtmlEscaped(),
                  QStringLiteral(VEXADICT_MAKER_URL).toHtmlEscaped());
    QMessageBox::about(this, tr("About vexadict"), text);
}
