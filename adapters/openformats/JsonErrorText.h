#ifndef OPENFORMATS_JSONERRORTEXT_H
#define OPENFORMATS_JSONERRORTEXT_H

#include <simdjson.h>

#include <cstddef>
#include <string>

// A reason for a failed JSON parse that a user can act on, with the line and column of the
// fault where it can be found.
std::string jsonErrorText(
    simdjson::padded_string_view json, simdjson::error_code code, std::size_t maxDepth);

#endif // OPENFORMATS_JSONERRORTEXT_H
