#include "AdapterText.h"

int appendUtf16(char32_t unit, char16_t *out)
{
    constexpr char16_t kReplacementCharacter = 0xFFFD;
    if (unit < 0x10000) {
        const bool surrogate = unit >= 0xD800 && unit < 0xE000;
        out[0] = surrogate ? kReplacementCharacter : char16_t(unit);
        return 1;
    }
    if (unit > 0x10FFFF) {
        out[0] = kReplacementCharacter;
        return 1;
    }
    out[0] = QChar::highSurrogate(unit);
    out[1] = QChar::lowSurrogate(unit);
    return 2;
}

QString fromAdapterText(const VxChar *text)
{
    if (!text)
        return QString();
    const auto *units = reinterpret_cast<const char32_t *>(text);
    qsizetype utf16Length = 0;
    for (const char32_t *unit = units; *unit; ++unit)
        utf16Length += *unit >= 0x10000 && *unit <= 0x10FFFF ? 2 : 1;
    if (utf16Length == 0)
        return QStringLiteral("");
    QString result(utf16Length, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(result.data());
    for (const char32_t *unit = units; *unit; ++unit)
        out += appendUtf16(*unit, out);
    return result;
}
