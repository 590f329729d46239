#ifndef COMPLETEENTRIES_H
#define COMPLETEENTRIES_H

#include "CompleteLines.h"

#include <QString>
#include <QStringList>

class HalconAdapterClient;
struct DictNode;

// The complete value list of one node, asked of the adapter at most once per panel update
// and only when something needs it: it can be millions of entries.
class CompleteEntries
{
public:
    CompleteEntries(const HalconAdapterClient &client, const DictNode &node);

    const QStringList &get();
    // The entries as one text, separated by ", "; fetched without splitting it.
    const QString &text();
    // The entries as the panel lists them. Built from the text above when that was fetched,
    // otherwise straight from the adapter's code units, without the text above.
    CompleteLines lines();

    // The adapter writes "[a, b, c]" (brackets optional).
    static QStringList split(QString text);
    static QString strip(QString text);

private:
    const HalconAdapterClient &client;
    const DictNode &node;
    QString joined;
    QStringList entries;
    bool fetched = false;
    bool splitDone = false;
};

#endif // COMPLETEENTRIES_H
