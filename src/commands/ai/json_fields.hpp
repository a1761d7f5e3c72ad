#pragma once

// Typed reads of JSON values for the assistant's records, with the field named in the failure.

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/json.hpp"
#include "lib/result.hpp"

namespace inkforge::ai {

// "`field`: invalid type: null, expected a string".
Error field_error(std::string_view field, std::string_view problem);
std::string describe_value(const Json& value);

Result<bool> read_bool(const Json& value, std::string_view field);
Result<std::string> read_string(const Json& value, std::string_view field);
Result<std::uint64_t> read_u64(const Json& value, std::string_view field);
Result<std::uint32_t> read_u32(const Json& value, std::string_view field);

}  // namespace inkforge::ai
