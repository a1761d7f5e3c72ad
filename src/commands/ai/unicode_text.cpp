/*
 * Counts and slices UTF-8 text by characters, treating every byte not of the form 10xxxxxx as the
 * start of one.
 */
#include "unicode_text.hpp"

#include "lib/utf8.hpp"

namespace inkforge::ai {
bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

std::string_view last_chars(std::string_view text, std::size_t count) {
  // Zero is handled first: the backward scan only returns on a match, so a count of 0 would
  // otherwise yield the whole text.
  if (count == 0) return text.substr(text.size());
  std::size_t seen = 0;
  for (std::size_t i = text.size(); i > 0; --i) {
    if ((static_cast<unsigned char>(text[i - 1]) & 0xC0) != 0x80) {
      if (++seen == count) return text.substr(i - 1);
    }
  }
  return text;
}

}  // namespace inkforge::ai
