#ifndef ASCIILITERAL_H
#define ASCIILITERAL_H

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <optional>
#include <string>

// An ASCII text looked for in other texts, with case ignored as the find pattern ignores it:
// besides the other ASCII case, only the Kelvin sign matches k and only the long s matches s.
// It allocates nothing, unlike a call of the pattern, and on short texts beats a general
// case-insensitive search, which folds every character through the Unicode tables.
class AsciiLiteral
{
public:
    AsciiLiteral(const QString &text, Qt::CaseSensitivity caseSensitivity)
        : caseInsensitive(caseSensitivity == Qt::CaseInsensitive)
    {
        needle.reserve(std::size_t(text.size()));
        for (const QChar ch : text)
            needle.push_back(fold(ch.unicode()));
    }

    bool foundIn(QStringView text) const
    {
        const std::size_t length = needle.size();
        if (std::size_t(text.size()) < length)
            return false;
        const std::size_t last = std::size_t(text.size()) - length;
        for (std::size_t start = 0; start <= last; ++start) {
            std::size_t i = 0;
            while (i < length && fold(text[qsizetype(start + i)].unicode()) == needle[i])
                ++i;
            if (i == length)
                return true;
        }
        return false;
    }

    // A real reads as digits, a point, an exponent with its sign, inf or nan; a text with any
    // other character cannot be found in one.
    bool mayBeInReal() const
    {
        const QLatin1String kRealCharacters("0123456789.e+-infa");
        return std::all_of(needle.cbegin(), needle.cend(),
            [&](char16_t ch) { return kRealCharacters.contains(QChar(ch)); });
    }

private:
    char16_t fold(char16_t ch) const
    {
        if (!caseInsensitive)
            return ch;
        if (ch >= u'A' && ch <= u'Z')
            return char16_t(ch + (u'a' - u'A'));
        if (ch == 0x212A)
            return u'k';
        return ch == 0x17F ? u's' : ch;
    }

    std::u16string needle;
    bool caseInsensitive;
};

// A call of the pattern allocates several times, which on a million rows is most of a
// keystroke's time. A text that does not contain the literal text cannot match the pattern made
// from it, so the literal search sorts most texts out first. Only ASCII texts take this way,
// since only their case-insensitive partners are few and known.
std::optional<AsciiLiteral> literalPrefilter(
    const QString &text, bool regularExpression, Qt::CaseSensitivity caseSensitivity);

#endif // ASCIILITERAL_H
