// Preloaded into vexadict by tst_startup. Every 20 ms it looks at the application: a modal
// message box is printed ("box", icon, title, text) and accepted; a shown main window is
// printed ("window", title, size) once it has loaded its file, and the application quits.
// With VEXADICT_PROBE_CLOSE_WHILE_LOADING set, a window still loading is closed instead, as a
// user would close it ("closed while loading"), and the program is left to end by itself.
#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <cstdlib>

#include <cstdio>

namespace {

void report(const QStringList &fields)
{
    std::printf("%s\n", fields.join(QLatin1Char('\t')).toUtf8().constData());
    std::fflush(stdout);
}

void inspect()
{
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        QString text = box->text();
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        report({QStringLiteral("box"), QString::number(box->icon()), box->windowTitle(), text});
        box->accept();
        return;
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QMainWindow *>(widget);
        // The window is shown while its first file still loads; it is read once that is done.
        const auto *loading
            = window ? window->findChild<QWidget *>(QStringLiteral("loadPanel")) : nullptr;
        if (window && window->isVisible() && loading && loading->isVisible()
            && std::getenv("VEXADICT_PROBE_CLOSE_WHILE_LOADING")) {
            report({QStringLiteral("closed while loading")});
            window->close();
            return;
        }
        if (window && window->isVisible() && !(loading && loading->isVisible())) {
            report({QStringLiteral("window"), window->windowTitle(),
                QStringLiteral("%1x%2").arg(window->width()).arg(window->height())});
            QCoreApplication::quit();
            return;
        }
    }
}

void startProbe()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, &inspect);
    timer->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
