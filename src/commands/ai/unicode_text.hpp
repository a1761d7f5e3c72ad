#pragma once

// UTF-8 helpers for the assistant: trimming by the Unicode White_Space property, counting and
// cutting by characters (scalar values), and repairing bytes that are not UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/utf8.hpp"  // find_invalid_utf8, replace_invalid_utf8, trim_white_space

namespace inkforge::ai {

using inkforge::trim_white_space;
bool is_blank(std::string_view text);

// Counts and cuts by characters; the text must be valid UTF-8.
std::size_t char_count(std::string_view text);
std::string_view first_chars(std::string_view text, std::size_t count);
std::string_view last_chars(std::string_view text, std::size_t count);

}  // namespace inkforge::ai
