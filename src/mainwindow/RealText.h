#ifndef REALTEXT_H
#define REALTEXT_H

#include <QStringView>

// A real's text as the variant's own conversion writes it: the fewest digits that read back to
// the same double (which std::to_chars finds as well), in decimal form unless the exponent form
// is shorter, and zero without a sign. Written into a local buffer, it spares the allocation
// of a string per real.
class RealText
{
public:
    explicit RealText(double value);

    QStringView view() const { return QStringView(text, length); }

private:
    static bool usesDecimalForm(int count, int pointPosition);
    void appendDecimal(const char *digits, int count, int pointPosition);
    void appendExponent(const char *digits, int count, int exponent);
    void append(const char *characters);
    void append(const char *characters, int count);

    char16_t text[48];
    qsizetype length = 0;
};

#endif // REALTEXT_H
