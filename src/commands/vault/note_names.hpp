#pragma once

// Names of the files the program makes beside a note or for it: they must fit the file
// system's limit on one name, counted in bytes of UTF-8.

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace inkforge::vault {

inline constexpr std::size_t kNameLimit = NAME_MAX;

// `base` followed by `suffix`, with `base` cut at a character's boundary (never inside a
// UTF-8 sequence) so that the whole name is at most `limit` bytes; a base cut short ends
// in "…". The suffix (the bracketed label and ".md") is always kept whole; a suffix longer
// than the limit alone gives it unchanged, and the file system refuses it.
std::string fit_name(std::string_view base, std::string_view suffix,
                     std::size_t limit = kNameLimit);

}  // namespace inkforge::vault
