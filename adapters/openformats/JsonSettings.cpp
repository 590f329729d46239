/*
 * Turns import parameter records into the settings for JSON literals and arrays. apply() goes
 * through the records in order and picks the reader by name; the reader checks the value type,
 * stores the result or writes a reason into error. The first failure ends the pass.
 */
#include "JsonSettings.h"

#include "TextConversion.h"

namespace {

// Replaces the whole literal, so nothing of the default remains: a null set to the integer 5 loses
// its default text.
bool readLiteral(const VxJsonParam &param, JsonSettings::Literal &literal, std::string &error)
{
    switch (static_cast<VxValueType>(param.valueType)) {
    case VxValueType::String:
        literal = {VxValueType::String, text::toUtf8(param.stringValue), 0, 0.0};
        return true;
    case VxValueType::Integer:
        literal = {VxValueType::Integer, {}, param.intValue, 0.0};
        return true;
    case VxValueType::Real:
        literal = {VxValueType::Real, {}, 0, param.realValue};
        return true;
    }
    // Reached for a number outside the known types, since the cast lets any integer into the
    // switch.
    error = "JSON import parameter " + std::to_string(param.name) + " has the unknown value type "
        + std::to_string(param.valueType);
    return false;
}

bool readArrayMode(const VxJsonParam &param, JsonSettings::ArrayMode &mode, std::string &error)
{
    // A value of another type gets a text that matches no mode, so it ends in the error below and
    // is quoted there.
    const std::string value = static_cast<VxValueType>(param.valueType) == VxValueType::String
        ? text::toUtf8(param.stringValue)
        : std::string("(not a text)");
    // An empty text stands for the default, as it does for the other settings.
    if (value.empty() || value == "dict")
        mode = JsonSettings::ArrayMode::Dict;
    else if (value == "tuple")
        mode = JsonSettings::ArrayMode::Tuple;
    else if (value == "tuple_if_possible")
        mode = JsonSettings::ArrayMode::TupleIfPossible;
    else {
        error = "Invalid value '" + value
            + "' for convert_json_arrays_to: expected dict, tuple or tuple_if_possible";
        return false;
    }
    return true;
}

} // namespace

bool JsonSettings::apply(const VxJsonParam *params, std::int32_t count, std::string &error)
{
    // No parameters at all is fine, even with a null pointer.
    if (count > 0 && !params) {
        error = "JSON import parameters are missing";
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const VxJsonParam &param = params[i];
        bool ok = false;
        switch (static_cast<VxJsonParamName>(param.name)) {
        case VxJsonParamName::JsonValueTrue:
            ok = readLiteral(param, trueValue, error);
            break;
        case VxJsonParamName::JsonValueFalse:
            ok = readLiteral(param, falseValue, error);
            break;
        case VxJsonParamName::JsonValueNull:
            ok = readLiteral(param, nullValue, error);
            break;
        case VxJsonParamName::ConvertJsonArraysTo:
            ok = readArrayMode(param, arrays, error);
            break;
        default:
            error = "Unknown JSON import parameter " + std::to_string(param.name);
            break;
        }
        // Records before the refused one have already taken effect, so the settings may be partly
        // changed. When a name occurs twice, the later record wins.
        if (!ok)
            return false;
    }
    return true;
}
