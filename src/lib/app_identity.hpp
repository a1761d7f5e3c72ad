#pragma once

#include <string_view>

// The application identifier: the settings folder's name, the window's application id and the
// prefix of the secret's schema.
#define INKFORGE_APP_IDENTIFIER "com.velmora.inkforge"

namespace inkforge {

inline constexpr std::string_view kAppIdentifier = INKFORGE_APP_IDENTIFIER;

}  // namespace inkforge
