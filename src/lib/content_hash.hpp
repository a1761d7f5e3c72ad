#pragma once

// A fast hash of a file's bytes, to tell two texts apart where a file's status cannot
// (XXH64, seed 0: a 1 MiB note hashes in a fraction of a millisecond).

#include <cstdint>
#include <string>
#include <string_view>

namespace inkforge {

std::uint64_t content_hash(std::string_view bytes);
// As 16 lower-case hex digits.
std::string content_hash_text(std::string_view bytes);

}  // namespace inkforge
