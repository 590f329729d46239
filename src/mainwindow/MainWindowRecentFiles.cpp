#include "MainWindow.h"

#include <QAction>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace {

const QString kRecentFilesSettingsKey = QStringLiteral("recentFiles");
constexpr int kMaxRecentFiles = 10;

// One spelling per place: "dir", "dir/" and "./dir" are the same entry.
QString recentEntry(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Single-entry lists come back from some settings formats as a plain text; anything that is
// not text is treated as no list at all.
QStringList storedRecentFiles()
{
    const QVariant value = QSettings().value(kRecentFilesSettingsKey);
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QString:
        return {value.toString()};
    case QMetaType::QVariantList: {
        const QVariantList entries = value.toList();
        QStringList paths;
        for (const QVariant &entry : entries) {
            if (entry.typeId() != QMetaType::QString)
                return {};
            paths.append(entry.toString());
        }
        return paths;
    }
    default:
        return {};
    }
}

} // namespace

// The list is cut to its limit here, so that a settings file holding a huge list cannot make
// every start build a menu of that size.
QStringList MainWindow::readRecentFiles()
{
    QStringList paths = storedRecentFiles();
    if (paths.size() > kMaxRecentFiles)
        paths.resize(kMaxRecentFiles);
    return paths;
}

void MainWindow::addToRecentFiles(const QString &path)
{
    const QString absolute = recentEntry(path);
    recentFiles.removeAll(absolute);
    recentFiles.prepend(absolute);
    while (recentFiles.size() > kMaxRecentFiles)
        recentFiles.removeLast();
    settingsWriter.setValue(kRecentFilesSettingsKey, recentFiles);
    updateRecentFilesMenu();
}

void MainWindow::removeFromRecentFiles(const QString &path)
{
    if (recentFiles.removeAll(recentEntry(path)) == 0)
        return;
    settingsWriter.setValue(kRecentFilesSettingsKey, recentFiles);
    updateRecentFilesMenu();
}

void MainWindow::updateRecentFilesMenu()
{
    // The entry that was chosen may be the one emitting its signal right now, so the old
    // entries are deleted later, not here.
    const QList<QAction *> oldActions = recentFilesMenu->actions();
    for (QAction *action : oldActions) {
        recentFilesMenu->removeAction(action);
        if (action->parent() == recentFilesMenu)
            action->deleteLater();
    }
    if (recentFiles.isEmpty()) {
        QAction *none = recentFilesMenu->addAction(tr("(No Recent Files)"));
        none->setEnabled(false);
        return;
    }
    const QFileIconProvider iconProvider;
    for (int i = 0; i < recentFiles.size(); ++i) {
        const QString &path = recentFiles.at(i);
        QString shown = path;
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = recentFilesMenu->addAction(iconProvider.icon(QFileInfo(path)),
            QStringLiteral("%1. %2").arg(QString::number(i + 1), shown));
        action->setData(path);
        action->setToolTip(path);
        action->setStatusTip(path);
        connect(action, &QAction::triggered, this, &MainWindow::onOpenRecentFile);
    }
    recentFilesMenu->addSeparator();
    recentFilesMenu->addAction(clearRecentFilesAction);
}

void MainWindow::onOpenRecentFile()
{
    if (const auto *action = qobject_cast<const QAction *>(sender()))
        openPath(action->data().toString());
}

void MainWindow::onClearRecentFiles()
{
    recentFiles.clear();
    settingsWriter.remove(kRecentFilesSettingsKey);
    updateRecentFilesMenu();
}
