/*
 * Asks the client for a node's full value text on first use and keeps it, with its brackets
 * stripped, for later calls. The list is split from that text under a flag of its own, so a caller
 * that needs just the text does not pay for the split.
 */
#include "CompleteEntries.h"

#include "DictNode.h"
#include "HalconAdapterClient.h"

#include <utility>

CompleteEntries::CompleteEntries(const HalconAdapterClient &client, const DictNode &node)
    : client(client), node(node)
{ }

const QStringList &CompleteEntries::get()
{
    if (!splitDone) {
        entries = text().split(QStringLiteral(", "), Qt::KeepEmptyParts, Qt::CaseSensitive);
        splitDone = true;
    }
    return entries;
}

const QString &CompleteEntries::text()
{
    if (!fetched) {
        joined = strip(client.fullValueText(node.handle));
        fetched = true;
    }
    return joined;
}

CompleteLines CompleteEntries::lines()
{
    if (fetched)
        return CompleteLines::fromEntries(joined);
    return CompleteLines::fromAdapterText(client.fullValueUnits(node.handle));
}

QStringList CompleteEntries::split(QString text)
{
    return strip(std::move(text))
        .split(QStringLiteral(", "), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QString CompleteEntries::strip(QString text)
{
    // Takes off the brackets only as a pair. "[]" becomes an empty text, which split() turns into
    // one empty entry, not none.
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
        text.chop(1);
        text.remove(0, 1);
    }
    return text;
}
