#pragma once

#include <string>
#include <string_view>

namespace inkforge {

// Standard base64 with padding (RFC 4648, section 4); bytes travel to the page this way at
// a third over their size, where a JSON array of numbers costs several times it.
std::string base64_encode(std::string_view bytes);

}  // namespace inkforge
