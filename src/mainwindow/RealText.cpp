/*
 * Turns a double into the shortest text that reads back as the same value. The constructor splits
 * the number into digits and a decimal exponent, usesDecimalForm picks the form, and the append
 * methods write it piece by piece at the end of text, advancing length.
 */
#include "RealText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

RealText::RealText(double value)
{
    if (std::isnan(value)) {
        append("nan");
        return;
    }
    // Negative zero is not below zero, so it comes out as "0" without a sign.
    if (value < 0)
        append("-");
    if (std::isinf(value)) {
        append("inf");
        return;
    }
    char scientific[32];
    const char *end = std::to_chars(std::begin(scientific), std::end(scientific), std::fabs(value),
        std::chars_format::scientific)
                          .ptr;
    // "d.ddde-xx": the digits without the point, then the exponent.
    char digits[24];
    int count = 0;
    const char *at = scientific;
    for (; *at != 'e'; ++at) {
        if (*at != '.')
            digits[count++] = *at;
    }
    int exponent = 0;
    // from_chars accepts a minus but no plus, so "e+05" is read from the 0 and "e-05" from the
    // minus.
    std::from_chars(at + (at[1] == '+' ? 2 : 1), end, exponent);
    if (usesDecimalForm(count, exponent + 1))
        appendDecimal(digits, count, exponent + 1);
    else
        appendExponent(digits, count, exponent);
}

// Qt's choice between the forms: the exponent form costs "e", a sign and two digits, the
// decimal form its padding zeros, and either may do without the point.
bool RealText::usesDecimalForm(int count, int pointPosition)
{
    // 10000 has one digit and point position 5, within 1 + 4, so it stays decimal; 100000 has
    // position 6 and becomes "1e+05". 120000 has two digits, so the bias is 5 and 6 <= 7 keeps it
    // decimal.
    int bias = 4;
    if (count <= pointPosition && count > 1)
        ++bias;
    else if (count == 1 && pointPosition <= 0)
        --bias;
    return pointPosition <= 0 ? 1 - pointPosition <= bias : pointPosition <= count + bias;
}

void RealText::appendDecimal(const char *digits, int count, int pointPosition)
{
    if (pointPosition <= 0) {
        append("0.");
        // For 0.001 the point position is -2, which adds two zeros before the digit.
        for (int i = pointPosition; i < 0; ++i)
            append("0");
        append(digits, count);
        return;
    }
    // Positions past the last digit are padded: "12" with point position 4 gives "1200".
    for (int i = 0; i < pointPosition; ++i)
        append(i < count ? digits + i : "0", 1);
    if (count > pointPosition) {
        append(".");
        append(digits + pointPosition, count - pointPosition);
    }
}

void RealText::appendExponent(const char *digits, int count, int exponent)
{
    append(digits, 1);
    if (count > 1) {
        append(".");
        append(digits + 1, count - 1);
    }
    append(exponent < 0 ? "e-" : "e+");
    // Pads the exponent to at least two digits, so 5 becomes "05" while 123 stays as it is.
    if (std::abs(exponent) < 10)
        append("0");
    char magnitude[8];
    const char *end
        = std::to_chars(std::begin(magnitude), std::end(magnitude), std::abs(exponent)).ptr;
    append(magnitude, int(end - magnitude));
}

void RealText::append(const char *characters)
{
    append(characters, int(std::strlen(characters)));
}

void RealText::append(const char *characters, int count)
{
    // Copies without a bounds check or a terminating null, so text must hold the longest result:
    // 24 characters, as in "-1.2345678901234567e-308".
    std::copy(characters, characters + count, text + length);
    length += count;
}
