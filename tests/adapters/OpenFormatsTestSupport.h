/*
 * Walks a DictNode tree by child labels, and writes, reads and locates files for tests. Both
 * writeFile and readFile report failure through an empty result, so the caller has to check it.
 */
#ifndef OPENFORMATSTESTSUPPORT_H
#define OPENFORMATSTESTSUPPORT_H

#include "DictNode.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

// Finds a node by a key path written as "measurements/[1]/label"; null when absent.
inline const DictNode *findNode(const DictNode *root, const QString &path)
{
    const DictNode *node = root;
    if (path.isEmpty())
        return node;
    // Empty steps are kept, so a trailing slash looks for a child with an empty label; among equal
    // labels the first child wins.
    for (const QString &step : path.split(QLatin1Char('/'))) {
        const DictNode *next = nullptr;
        for (const auto &child : node->children) {
            if (child->label == step) {
                next = child.get();
                break;
            }
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

inline QString writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened looks the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString samplePath(const QString &name)
{
    return QStringLiteral(VEXADICT_SAMPLES_DIR "/") + name;
}

#endif // OPENFORMATSTESTSUPPORT_H
