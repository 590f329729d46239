#include "SettingsWriter.h"

#include <QSettings>

SettingsWriter::SettingsWriter() : context(new QObject)
{
    thread.setObjectName(QStringLiteral("settings writer"));
    context->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, context, &QObject::deleteLater);
    thread.start();
}

// The thread's events come in the order they were posted: the writes that are still due are
// made before the thread ends.
SettingsWriter::~SettingsWriter()
{
    QMetaObject::invokeMethod(
        context, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    thread.wait();
}

void SettingsWriter::setValue(const QString &key, const QVariant &value)
{
    change([&](QSettings &settings) { settings.setValue(key, value); });
}

void SettingsWriter::remove(const QString &key)
{
    change([&](QSettings &settings) { settings.remove(key); });
}

// The settings object takes the change here, which all settings objects of the program share
// at once, and is handed to the thread, where its write to disk, which it asks for in an event
// of its own, and its end happen.
template <typename Change> void SettingsWriter::change(Change &&apply)
{
    auto *settings = new QSettings;
    apply(*settings);
    settings->moveToThread(&thread);
    QMetaObject::invokeMethod(
        context, [settings] { delete settings; }, Qt::QueuedConnection);
}
