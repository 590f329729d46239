#ifndef ADAPTERTEXT_H
#define ADAPTERTEXT_H

#include "VxAdapterApi.h"

#include <QString>

// Writes one UTF-32 code unit as UTF-16 and returns the number of units written. Code units
// that are no character (surrogates, beyond U+10FFFF) become the replacement character, and a
// leading U+FEFF is kept as the text's own character: adapter texts carry no byte-order mark.
// Inline, since the text memo converts every adapter text character by character through it.
inline int appendUtf16(char32_t unit, char16_t *out)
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

// An adapter text as a QString. Adapter texts are only borrowed, and a misbehaving adapter may
// hand out none at all: that is the null text.
QString fromAdapterText(const VxChar *text);

#endif // ADAPTERTEXT_H
