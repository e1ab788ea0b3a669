#pragma once
// The JSON value type of the bridge, and a reader that keeps repeated members.
//
// Members keep their document order, and a member given twice stays twice in the object
// (lookups find the first), so that the record decoders can reject repetitions by name.

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kestrune {

using Json = nlohmann::ordered_json;

// Parses one JSON text. Never throws; nesting deeper than 64 levels is refused.
Result<Json> parse_json(std::string_view text);

// Serialises without escaping non-ASCII characters; never throws (invalid UTF-8 is replaced).
std::string dump_json(const Json& value);

// A short description of a value's type for decoder messages, such as `string "true"`.
std::string describe_json(const Json& value);

}  // namespace kestrune
