/*
 * Decides whether a search text can be tried literally before its pattern, and builds that literal
 * if so.
 */
#include "AsciiLiteral.h"

std::optional<AsciiLiteral> literalPrefilter(
    const QString &text, bool regularExpression, Qt::CaseSensitivity caseSensitivity)
{
    const bool ascii
        = std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.unicode() < 0x80; });
    // An empty text passes too, and its literal is found everywhere.
    if (regularExpression || !ascii)
        return std::nullopt;
    return AsciiLiteral(text, caseSensitivity);
}
