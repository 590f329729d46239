#ifndef OPENFORMATS_TEXTBUFFER_H
#define OPENFORMATS_TEXTBUFFER_H

#include "TextConversion.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

// The one text a document hands out at a time. Walking a large document asks for tens of
// millions of short texts, so appending is kept to plain stores: no zero filling, no length
// scans, growth only when a longer text than ever before comes along.
class TextBuffer
{
public:
    void clear() { length = 0; }
    std::size_t size() const { return length; }
    const wchar_t *c_str()
    {
        reserve(length + 1);
        data[length] = L'\0';
        return data.get();
    }

    void push(wchar_t c)
    {
        reserve(length + 1);
        data[length++] = c;
    }
    void append(std::wstring_view text)
    {
        reserve(length + text.size());
        std::memcpy(data.get() + length, text.data(), text.size() * sizeof(wchar_t));
        length += text.size();
    }
    void appendAscii(const char *ascii, std::size_t count)
    {
        reserve(length + count);
        for (std::size_t i = 0; i < count; ++i)
            data[length + i] = static_cast<unsigned char>(ascii[i]);
        length += count;
    }
    // Appends at most maxCodePoints code points; returns whether all of utf8 fitted. The texts
    // handed out end at their first zero, so a zero inside utf8 is written as the six
    // characters \u0000, the way JSON writes it.
    bool appendUtf8(std::string_view utf8, std::size_t maxCodePoints = std::string_view::npos)
    {
        if (zerosPossible) [[unlikely]]
            return appendWithZeros(utf8, maxCodePoints);
        return appendPlainUtf8(utf8, maxCodePoints);
    }
    // Whether the texts appended may hold zeros; searching for them costs a tenth of a walk
    // over a large document that has none.
    void setZerosPossible(bool possible) { zerosPossible = possible; }
    bool mayHoldZeros() const { return zerosPossible; }

private:
    bool appendPlainUtf8(std::string_view utf8, std::size_t maxCodePoints)
    {
        reserve(length + std::min(utf8.size(), maxCodePoints));
        bool complete = false;
        length += text::decodeUtf8(utf8, maxCodePoints, data.get() + length, complete);
        return complete;
    }

    // Kept out of line, so that appending stays small enough to be inlined where no zero is
    // possible.
    [[gnu::noinline]] bool appendWithZeros(std::string_view utf8, std::size_t maxCodePoints)
    {
        constexpr std::wstring_view kEscapedZero = L"\\u0000";
        std::size_t zero = utf8.find('\0');
        const std::size_t start = length;
        auto left = [&] {
            return maxCodePoints - std::min(maxCodePoints, length - start);
        };
        while (zero != std::string_view::npos) {
            if (!appendPlainUtf8(utf8.substr(0, zero), left()) || left() < kEscapedZero.size())
                return false;
            append(kEscapedZero);
            utf8.remove_prefix(zero + 1);
            zero = utf8.find('\0');
        }
        return appendPlainUtf8(utf8, left());
    }

    // Grown with realloc: a long text (the complete list of millions of values) moves its
    // pages to the larger block instead of copying them, as it would through new and memcpy.
    void reserve(std::size_t needed)
    {
        if (needed < capacity)
            return;
        const std::size_t grown = std::max(needed + 1, capacity * 2);
        auto *larger = static_cast<wchar_t *>(std::realloc(data.get(), grown * sizeof(wchar_t)));
        if (!larger)
            throw std::bad_alloc();
        data.release();
        data.reset(larger);
        capacity = grown;
    }

    struct Free
    {
        void operator()(wchar_t *text) const { std::free(text); }
    };
    std::unique_ptr<wchar_t[], Free> data;
    std::size_t length = 0;
    std::size_t capacity = 0;
    bool zerosPossible = true;
};

// The type label of a control node of one value: the name of its value type.
inline const VxChar *valueTypeName(VxValueType type)
{
    switch (type) {
    case VxValueType::Integer:
        return L"integer";
    case VxValueType::Real:
        return L"real";
    case VxValueType::String:
        break;
    }
    return L"string";
}

// The type label of a control node of any other number of values: "tuple[N]", written to out.
inline const VxChar *tupleTypeLabel(std::int64_t count, TextBuffer &out)
{
    out.append(L"tuple[");
    char buffer[24];
    out.appendAscii(buffer, text::formatInt(count, buffer));
    out.push(L']');
    return out.c_str();
}

#endif // OPENFORMATS_TEXTBUFFER_H
