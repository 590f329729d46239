#ifndef ADAPTERTEXT_H
#define ADAPTERTEXT_H

#include "VxAdapterApi.h"

#include <QString>

// Writes one UTF-32 code unit as UTF-16 and returns the number of units written. Code units
// that are no character (surrogates, beyond U+10FFFF) become the replacement character, and a
// leading U+FEFF is kept as the text's own character: adapter texts carry no byte-order mark.
int appendUtf16(char32_t unit, char16_t *out);

// An adapter text as a QString. Adapter texts are only borrowed, and a misbehaving adapter may
// hand out none at all: that is the null text.
QString fromAdapterText(const VxChar *text);

#endif // ADAPTERTEXT_H
