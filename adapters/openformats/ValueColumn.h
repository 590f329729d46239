#ifndef OPENFORMATS_VALUECOLUMN_H
#define OPENFORMATS_VALUECOLUMN_H

#include "VxAdapterApi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class TextBuffer;

// The values of one tuple in the element type of the file they come from: a point cloud of
// ten million float coordinates costs four bytes per coordinate here, not a variant each.
class ValueColumn
{
public:
    enum class Element : std::uint8_t {
        Int8,
        UInt8,
        Int16,
        UInt16,
        Int32,
        UInt32,
        Int64,
        UInt64,
        Float32,
        Float64,
        Text
    };

    ValueColumn() = default;
    // Room for count values, not yet set: a reader writes every one of them, and zeroing
    // hundreds of megabytes first would cost as much as reading them. The caller checks count
    // against the file before.
    ValueColumn(Element element, std::size_t count);
    // Takes over bytes, which hold whole values of the element type in host order.
    static ValueColumn fromBytes(Element element, std::string bytes);
    static ValueColumn texts(std::vector<std::wstring> values);
    static ValueColumn integers(std::vector<std::int64_t> values);
    static ValueColumn reals(std::vector<double> values);

    static std::size_t elementSize(Element element);

    Element element() const { return type; }
    std::size_t size() const { return count; }
    unsigned char *data()
    {
        return owned ? owned.get() : reinterpret_cast<unsigned char *>(adopted.data());
    }
    const unsigned char *data() const
    {
        return owned ? owned.get() : reinterpret_cast<const unsigned char *>(adopted.data());
    }
    void resize(std::size_t newCount);

    VxValueType typeAt(std::size_t i) const;
    std::int64_t intAt(std::size_t i) const;
    double realAt(std::size_t i) const; // any numeric element, widened
    const wchar_t *textAt(std::size_t i) const;
    // Appends the value in the notation of the detail panel; texts stop after maxCodePoints.
    // Returns whether the whole value fitted.
    bool appendTo(TextBuffer &out, std::size_t i, std::size_t maxCodePoints) const;

private:
    template <typename T> T load(std::size_t i) const
    {
        T value;
        std::memcpy(&value, data() + i * sizeof(T), sizeof(T));
        return value;
    }

    Element type = Element::Float64;
    std::size_t count = 0;
    std::unique_ptr<unsigned char[]> owned; // the values, unless they were taken over
    std::string adopted; // values taken over from a library's buffer
    std::vector<std::wstring> textValues;
};

#endif // OPENFORMATS_VALUECOLUMN_H
