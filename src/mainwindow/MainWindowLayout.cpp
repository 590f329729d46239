/*
 * Carries the window's layout across runs through QSettings: closing the window writes four byte
 * arrays, and restoring reads them back under the same keys, computing a placement when no stored
 * geometry applies.
 */
#include "MainWindow.h"

#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>

namespace {

// The window's size, place, tool bars and pane sizes, kept from one run to the next.
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kStateKey = QStringLiteral("window/state");
const QString kMainSplitterKey = QStringLiteral("window/mainSplitter");
const QString kPreviewSplitterKey = QStringLiteral("window/previewSplitter");

} // namespace

void MainWindow::restoreWindowLayout(const QSize &preferredSize)
{
    const QSettings settings;
    // On a first run the value is missing, so restoreGeometry gets an empty array and returns
    // false.
    if (!restoreGeometry(settings.value(kGeometryKey).toByteArray())) {
        const QScreen *shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect placed = shownOn
            ? initialWindowGeometry(shownOn->availableGeometry(), preferredSize)
            : QRect(QPoint(0, 0), preferredSize);
        resize(placed.size());
        move(placed.topLeft());
    }
    // The bars and both splitters must already exist here; a missing or unreadable state is
    // refused and leaves them as built.
    restoreState(settings.value(kStateKey).toByteArray());
    mainSplitter->restoreState(settings.value(kMainSplitterKey).toByteArray());
    previewSplitter->restoreState(settings.value(kPreviewSplitterKey).toByteArray());
}

void MainWindow::saveWindowLayout() const
{
    QSettings settings;
    // saveGeometry also records a maximized state and the normal size behind it, which size() and
    // pos() would lose.
    settings.setValue(kGeometryKey, saveGeometry());
    settings.setValue(kStateKey, saveState());
    settings.setValue(kMainSplitterKey, mainSplitter->saveState());
    settings.setValue(kPreviewSplitterKey, previewSplitter->saveState());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveWindowLayout();
    QMainWindow::closeEvent(event);
}
