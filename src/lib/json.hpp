#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "result.hpp"

namespace inkforge {

// One JSON type everywhere: insertion order is kept, so records come out in the key order
// their files and replies are specified with.
using Json = nlohmann::ordered_json;

// Two-space indent, no trailing line break, invalid UTF-8 replaced instead of thrown.
std::string dump_pretty(const Json& value);
// Compact form for bridge replies and events; invalid UTF-8 replaced.
std::string dump_compact(const Json& value);

// Deeper nesting is refused by both readers: a value that deep could not even be copied
// or written out without exhausting the stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// A reader that refuses what nlohmann accepts silently: a leading byte-order mark and an
// object with the same key twice. The error text names the line and column like the library's.
Result<Json> parse_strict(std::string_view text);
// The library's own reading (BOM accepted; of a duplicated key the first place and the last
// value), with the error as text. Both readers take linear time in the number of keys.
Result<Json> parse_lenient(std::string_view text);

}  // namespace inkforge
