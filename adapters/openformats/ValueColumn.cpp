/*
 * Stores a column of values in one element type and converts single values on request to an
 * integer, a real or text. Numbers live as raw bytes either in an owned array or in an adopted
 * string, while texts have a vector of their own. typeAt decides how a value is presented, and
 * appendTo follows that decision to pick the matching accessor and formatter. The element
 * accessors do not check the index, so callers keep it below size().
 */
#include "ValueColumn.h"

#include "TextBuffer.h"
#include "TextConversion.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

// A 32-bit float as the double its shortest decimal text reads as: 0.1f shows as 0.1, not as
// 0.10000000149011612, the same as the file's text or the writer's intent.
double shortestDouble(float value)
{
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // Plain widening is the fallback if the text conversion fails.
    double widened = value;
    if (written.ec == std::errc())
        std::from_chars(buffer, written.ptr, widened);
    return widened;
}

} // namespace

ValueColumn::ValueColumn(Element element, std::size_t count) : type(element), count(count)
{
    if (element == Element::Text)
        textValues.resize(count);
    else
        owned.reset(new unsigned char[count * elementSize(element)]);
}

ValueColumn ValueColumn::fromBytes(Element element, std::string bytes)
{
    ValueColumn column;
    column.type = element;
    // Integer division drops an incomplete last value: 10 bytes of Int32 give a count of 2, and
    // the resize below cuts the string to 8 bytes.
    column.count = bytes.size() / elementSize(element);
    column.adopted = std::move(bytes);
    column.adopted.resize(column.count * elementSize(element));
    return column;
}

ValueColumn ValueColumn::texts(std::vector<std::wstring> values)
{
    ValueColumn column;
    column.type = Element::Text;
    column.count = values.size();
    column.textValues = std::move(values);
    return column;
}

ValueColumn ValueColumn::integers(std::vector<std::int64_t> values)
{
    ValueColumn column(Element::Int64, values.size());
    // An empty vector may return a null data pointer, which memcpy must not be given even for a
    // length of zero.
    if (!values.empty())
        std::memcpy(column.data(), values.data(), values.size() * sizeof(std::int64_t));
    return column;
}

ValueColumn ValueColumn::reals(std::vector<double> values)
{
    ValueColumn column(Element::Float64, values.size());
    if (!values.empty())
        std::memcpy(column.data(), values.data(), values.size() * sizeof(double));
    return column;
}

std::size_t ValueColumn::elementSize(Element element)
{
    switch (element) {
    case Element::Int8:
    case Element::UInt8:
        return 1;
    case Element::Int16:
    case Element::UInt16:
        return 2;
    case Element::Int32:
    case Element::UInt32:
    case Element::Float32:
        return 4;
    case Element::Int64:
    case Element::UInt64:
    case Element::Float64:
        return 8;
    case Element::Text:
        return sizeof(std::wstring);
    }
    return 1;
}

// Keeps the first min(count, newCount) values. Added texts are empty, but added numbers are
// uninitialised and must be written before they are read.
void ValueColumn::resize(std::size_t newCount)
{
    if (type == Element::Text) {
        textValues.resize(newCount);
        count = newCount;
        return;
    }
    const std::size_t size = elementSize(type);
    std::unique_ptr<unsigned char[]> larger(new unsigned char[newCount * size]);
    // The copy has to come before owned and adopted change, because data() reads from whichever of
    // them holds the current values.
    if (count > 0 && newCount > 0)
        std::memcpy(larger.get(), data(), std::min(count, newCount) * size);
    // From here on data() returns the owned array, even if the values were adopted before.
    owned = std::move(larger);
    adopted.clear();
    count = newCount;
}

VxValueType ValueColumn::typeAt(std::size_t i) const
{
    switch (type) {
    case Element::Text:
        return VxValueType::String;
    case Element::Float32:
    case Element::Float64:
        return VxValueType::Real;
    case Element::UInt64:
        // Beyond the signed range a value can only be shown as a real.
        return load<std::uint64_t>(i) > std::uint64_t(std::numeric_limits<std::int64_t>::max())
            ? VxValueType::Real
            : VxValueType::Integer;
    default:
        return VxValueType::Integer;
    }
}

std::int64_t ValueColumn::intAt(std::size_t i) const
{
    switch (type) {
    case Element::Int8:
        return load<std::int8_t>(i);
    case Element::UInt8:
        return load<std::uint8_t>(i);
    case Element::Int16:
        return load<std::int16_t>(i);
    case Element::UInt16:
        return load<std::uint16_t>(i);
    case Element::Int32:
        return load<std::int32_t>(i);
    case Element::UInt32:
        return load<std::uint32_t>(i);
    case Element::Int64:
        return load<std::int64_t>(i);
    case Element::UInt64:
        // Meaningful only up to the signed maximum; typeAt reports larger values as Real, so
        // appendTo sends them to realAt instead.
        return static_cast<std::int64_t>(load<std::uint64_t>(i));
    case Element::Float32:
    case Element::Float64:
    case Element::Text:
        break;
    }
    // Reals and texts are not converted; they give 0.
    return 0;
}

double ValueColumn::realAt(std::size_t i) const
{
    switch (type) {
    case Element::Float32:
        return shortestDouble(load<float>(i));
    case Element::Float64:
        return load<double>(i);
    case Element::UInt64:
        // Converted straight from unsigned, since going through intAt would lose values above the
        // signed maximum. A double has 53 bits of precision, so large values may be rounded.
        return static_cast<double>(load<std::uint64_t>(i));
    case Element::Text:
        return 0.0;
    default:
        return static_cast<double>(intAt(i));
    }
}

const wchar_t *ValueColumn::textAt(std::size_t i) const
{
    // The pointer refers to the stored string and becomes invalid when the column is resized or
    // destroyed.
    return type == Element::Text ? textValues[i].c_str() : L"";
}

bool ValueColumn::appendTo(TextBuffer &out, std::size_t i, std::size_t maxCodePoints) const
{
    char buffer[32];
    // Switching on the value's type rather than the element type lets two values of one UInt64
    // column be written differently, one as an integer and one as a real.
    switch (typeAt(i)) {
    case VxValueType::String: {
        const std::wstring &value = textValues[i];
        // With a limit of 5, a text of 5 passes whole and returns true; one of 6 is cut to its
        // first 5 and returns false. Numbers ignore the limit.
        const bool fits = value.size() <= maxCodePoints;
        out.append(
            fits ? std::wstring_view(value) : std::wstring_view(value).substr(0, maxCodePoints));
        return fits;
    }
    case VxValueType::Integer:
        out.appendAscii(buffer, text::formatInt(intAt(i), buffer));
        return true;
    case VxValueType::Real:
        out.appendAscii(buffer, text::formatReal(realAt(i), buffer));
        return true;
    }
    return true;
}
