#ifndef ADAPTERTEXT_H
#define ADAPTERTEXT_H

#include "VxAdapterApi.h"

#include <QChar>
#include <QString>

// How the code units of an adapter text (UTF-32) become UTF-16. Code units that are no
// character (surrogates, beyond U+10FFFF) become the replacement character, and a leading
// U+FEFF is kept as the text's own character: adapter texts carry no byte-order mark.
namespace adaptertext {

constexpr char16_t kReplacementCharacter = 0xFFFD;

// The number of UTF-16 units one code unit becomes.
inline int utf16Length(char32_t unit)
{
    return unit >= 0x10000 && unit <= 0x10FFFF ? 2 : 1;
}

// Writes one code unit as UTF-16 and returns the number of units written.
inline int appendUtf16(char32_t unit, char16_t *out)
{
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

} // namespace adaptertext

// An adapter text as a QString. Adapter texts are only borrowed, and a misbehaving adapter may
// hand out none at all: that is the null text.
QString fromAdapterText(const VxChar *text);

#endif // ADAPTERTEXT_H
