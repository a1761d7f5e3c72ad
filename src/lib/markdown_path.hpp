#pragma once

#include <string_view>

namespace inkforge {

// A path whose last name ends in ".md" or ".markdown", in any letter case.
bool is_markdown_path(std::string_view path);

}  // namespace inkforge
