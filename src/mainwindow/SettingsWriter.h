#ifndef SETTINGSWRITER_H
#define SETTINGSWRITER_H

#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

// Changes the program's settings at once and writes them to disk on a thread of its own.
// Writing the settings file ends with a sync to disk, which on a busy disk takes a few hundred
// milliseconds; on the window's thread, each file opened (and listed among the recent files)
// would freeze the window for that long. Every settings object of the program sees a change as
// soon as the call returns; the changes reach the disk in the order they were made, and all of
// them before the writer is destroyed.
class SettingsWriter
{
public:
    SettingsWriter();
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter &) = delete;
    SettingsWriter &operator=(const SettingsWriter &) = delete;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

private:
    template <typename Change> void change(Change &&apply);

    QThread thread;
    QObject *context; // lives in thread
};

#endif // SETTINGSWRITER_H
