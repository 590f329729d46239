#include "CompleteLines.h"

#include "AdapterText.h"

namespace {

constexpr qsizetype kLinesBeforeGrouping = 2000;
constexpr qsizetype kLinesPerBlock = 100;
constexpr qsizetype kIndent = 2;

qsizetype outputLength(char16_t)
{
    return 1;
}

qsizetype outputLength(char32_t unit)
{
    return adaptertext::utf16Length(unit);
}

char16_t *put(char16_t unit, char16_t *out)
{
    *out = unit;
    return out + 1;
}

char16_t *put(char32_t unit, char16_t *out)
{
    return out + adaptertext::appendUtf16(unit, out);
}

// Each ", " becomes a line end and an indent, one character more, and the first line has an
// indent of its own. A ", " cannot overlap another, since a blank never starts one.
template <typename Unit> CompleteLines indentedLines(const Unit *in, qsizetype size)
{
    const auto separatorAt = [&](qsizetype i) {
        return in[i] == Unit(',') && i + 1 < size && in[i + 1] == Unit(' ');
    };
    qsizetype count = 1;
    qsizetype length = kIndent;
    for (qsizetype i = 0; i < size; ++i) {
        if (separatorAt(i)) {
            ++count;
            ++i;
            length += 1 + kIndent;
        } else {
            length += outputLength(in[i]);
        }
    }
    const bool grouped = count > kLinesBeforeGrouping;
    CompleteLines lines;
    lines.text = QString(length, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(lines.text.data());
    const auto indent = [&] {
        *out++ = u' ';
        *out++ = u' ';
        return out;
    };
    const char16_t *lineStart = indent();
    qsizetype line = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (!separatorAt(i)) {
            out = put(in[i], out);
            continue;
        }
        lines.longest = qMax(lines.longest, out - lineStart);
        ++line;
        *out++ = !grouped || line % kLinesPerBlock == 0 ? u'\n' : char16_t(QChar::LineSeparator);
        lineStart = indent();
        ++i;
    }
    lines.longest = qMax(lines.longest, out - lineStart) + kIndent;
    return lines;
}

template <typename Unit> bool bracketed(const Unit *in, qsizetype size)
{
    return size >= 2 && in[0] == Unit('[') && in[size - 1] == Unit(']');
}

} // namespace

CompleteLines CompleteLines::fromAdapterText(std::u32string_view adapterText)
{
    const char32_t *in = adapterText.data();
    const auto size = qsizetype(adapterText.size());
    return bracketed(in, size) ? indentedLines(in + 1, size - 2) : indentedLines(in, size);
}

CompleteLines CompleteLines::fromEntries(QStringView entries)
{
    return indentedLines(entries.utf16(), entries.size());
}
