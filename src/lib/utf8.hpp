#pragma once

// UTF-8 checks and repair, by the Unicode table of well-formed byte sequences, and the
// percent-escapes of URLs.

#include <cstddef>
#include <string>
#include <string_view>

namespace inkforge {

struct Utf8Sequence {
  std::size_t length;    // at least 1
  bool valid;            // false: `length` is the maximal ill-formed subpart
  char32_t code_point;   // for a valid sequence
};

// The sequence that starts at byte `i` (which must be inside `text`).
Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t i);

// The offset of the first byte that does not start a well-formed sequence, or npos.
std::size_t find_invalid_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);
// Each ill-formed sequence (its maximal subpart) becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// Percent-escapes decoded once; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace inkforge
