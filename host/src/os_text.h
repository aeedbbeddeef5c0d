// Turning system failures and file-system bytes into the texts the interface shows.
#pragma once

#include <string>
#include <string_view>

namespace korvu {

// "<the system's description> (os error N)", the <reason> part of a failure text.
std::string osReason(int err);

// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD (paths and
// names on Linux are bytes, the interface only handles text).
std::string lossyUtf8(std::string_view bytes);

bool validUtf8(std::string_view bytes);

// Full Unicode lower-casing (not locale-tailored), input read lossily as UTF-8.
std::string lowerCase(std::string_view text);

}  // namespace korvu
