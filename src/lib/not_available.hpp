#pragma once

#include <string_view>

#include "result.hpp"

namespace inkforge {

// The answer of a command whose body is not part of this build yet.
inline Error not_available(std::string_view command) {
  return Error{"该功能尚未提供: " + std::string(command)};
}

}  // namespace inkforge
