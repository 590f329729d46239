#include "CompleteEntries.h"

#include "DictNode.h"
#include "HalconAdapterClient.h"

CompleteEntries::CompleteEntries(const HalconAdapterClient &client, const DictNode &node)
    : client(client), node(node)
{ }

const QStringList &CompleteEntries::get()
{
    if (!fetched) {
        entries = split(client.fullValueText(node.handle));
        fetched = true;
    }
    return entries;
}

QStringList CompleteEntries::split(QString text)
{
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
        text.chop(1);
        text.remove(0, 1);
    }
    return text.split(QStringLiteral(", "), Qt::KeepEmptyParts, Qt::CaseSensitive);
}
