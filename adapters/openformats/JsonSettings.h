#ifndef OPENFORMATS_JSONSETTINGS_H
#define OPENFORMATS_JSONSETTINGS_H

#include "VxAdapterApi.h"

#include <cstdint>
#include <string>

// What JSON true, false and null become, and what a JSON array becomes.
struct JsonSettings
{
    enum class ArrayMode { Dict, Tuple, TupleIfPossible };

    struct Literal
    {
        VxValueType type = VxValueType::Integer;
        std::string text; // UTF-8, for String
        std::int64_t integer = 0;
        double real = 0.0;
    };

    Literal trueValue{VxValueType::Integer, {}, 1, 0.0};
    Literal falseValue{VxValueType::Integer, {}, 0, 0.0};
    Literal nullValue{VxValueType::String, "HNULL", 0, 0.0};
    ArrayMode arrays = ArrayMode::Dict;

    // Applies the import parameter records on top of the defaults. A record of an unknown
    // name or type, or an unknown array mode, is refused with a reason in error.
    bool apply(const VxJsonParam *params, std::int32_t count, std::string &error);
};

#endif // OPENFORMATS_JSONSETTINGS_H
