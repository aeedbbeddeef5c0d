// Thumbnails served to the page by address, korvu://localhost/thumbs/<customer>/<file>,
// so that a grid of hundreds of designs shows its pictures without their bytes
// crossing the command bridge. Only the thumbnails of one library's customers
// can be reached this way: an address names a customer folder and a file in
// its ".thumbs" folder, one name each, and nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace korvu {

inline constexpr std::string_view kThumbsRoute = "/thumbs/";
// Thumbnails are at most 400 px a side; anything far larger there is not one.
inline constexpr size_t kThumbMaxBytes = size_t{16} << 20;

struct ThumbName {
  std::string customer;
  std::string file;
};

// The customer and file named by an address's path after kThumbsRoute
// ("<customer>/<file>", each percent-encoded). Nothing when the path holds
// more or fewer than two names, or a name that is empty, "." or "..", holds
// "/", "\" or a NUL once decoded, or a file name that does not end in ".png"
// (in any case).
std::optional<ThumbName> parseThumbAddress(std::string_view rest);

// The bytes of <library>/Customers/<customer>/.thumbs/<file>. The customer
// folder, ".thumbs" and the file are opened without following symbolic links,
// so a link can't lead the address out of the library; the file must be a
// regular file of at most kThumbMaxBytes. Fails with "Not found" for anything
// that is not such a file, or with the reading failure.
Result<std::string> readThumb(const std::string& library, const ThumbName& name);

}  // namespace korvu
