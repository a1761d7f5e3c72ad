#pragma once

// UTF-8 checks and repair, by the Unicode table of well-formed byte sequences, white space
// trimming, and the percent-escapes of URLs.

#include <cstddef>
#include <string>
#include <string_view>

namespace inkforge {

struct Utf8Sequence {
  std::size_t length;   // at least 1
  bool valid;           // false: `length` is the maximal ill-formed subpart
  char32_t code_point;  // for a valid sequence
};

// The sequence that starts at byte `i` (which must be inside `text`).
Utf8Sequence utf8_sequence_at(std::string_view text, std::size_t i);

// The offset of the first byte that does not start a well-formed sequence, or npos.
std::size_t find_invalid_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);
// Each ill-formed sequence (its maximal subpart) becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// Removes every White_Space character from both ends. Bytes that are not UTF-8 are kept.
std::string_view trim_white_space(std::string_view text);

// The text in Unicode normalisation form C; text that is not UTF-8 comes back as it is.
std::string to_nfc(std::string_view text);

// Percent-escapes decoded once; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace inkforge
