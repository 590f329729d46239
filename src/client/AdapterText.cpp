/*
 * Converts zero-terminated UTF-32 to a QString in two passes, measuring first so the result is
 * allocated once.
 */
#include "AdapterText.h"

QString fromAdapterText(const VxChar *text)
{
    if (!text)
        return QString();
    const auto *units = reinterpret_cast<const char32_t *>(text);
    qsizetype utf16Length = 0;
    for (const char32_t *unit = units; *unit; ++unit)
        utf16Length += adaptertext::utf16Length(*unit);
    // Empty but not null, unlike a missing text.
    if (utf16Length == 0)
        return QStringLiteral("");
    QString result(utf16Length, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(result.data());
    // Fills exactly the units counted above, for example two for U+1F600.
    for (const char32_t *unit = units; *unit; ++unit)
        out += adaptertext::appendUtf16(*unit, out);
    return result;
}
