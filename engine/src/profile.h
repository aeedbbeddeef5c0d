// What colour profile a design carries, read from its iCCP data: the ICC
// colour space and the profile's own description (version 2 "desc" or
// version 4 "mluc"). A sheet is one image with one colour tag, so designs may
// share a sheet only when their summaries' keys are equal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvu {

struct ProfileSummary {
  std::string kind;      // "none", "srgb" or "icc"
  std::string space;     // ICC colour space signature such as "RGB " or "CMYK"; "????" when unreadable
  std::string name;      // description, else the iCCP keyword, else "unnamed profile"
  bool srgbLike = true;  // the art counts as sRGB
  std::string key;       // "srgb", or space + "|" + the name in lower case
  bool operator==(const ProfileSummary&) const = default;
};

// How far into an embedded profile the reader inflates: the header, the tag
// table and the description of any real profile lie well inside it (real
// profiles are at most a few MB), and a profile that inflates to gigabytes
// costs no more than this.
inline constexpr size_t GANG_PROFILE_READ_MAX_ = size_t{16} << 20;

// The summary of an image's colour tagging: `color` false for grey images,
// `icc` the raw iCCP chunk data when present (keyword, 0, method, zlib
// stream), `srgb` whether an sRGB chunk is present. Never fails: a profile
// that cannot be inflated or is cut short yields what could be read. Only the
// bytes the reading reaches are inflated (at most GANG_PROFILE_READ_MAX_), so
// damage further into the stream goes unseen.
ProfileSummary gangProfile_(bool color, std::optional<std::span<const uint8_t>> icc, bool srgb);

// The summary of untagged sRGB art, which is what a missing summary means.
ProfileSummary untaggedProfile();

}  // namespace korvu
