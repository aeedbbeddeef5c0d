// libFuzzer target for the colour profile reader: any iCCP data must give a
// summary with a four-character space and a non-empty name, never crash or
// read out of bounds. The first byte picks whether the data is wrapped as
// a zlib stream (to reach the tag table) or taken raw, and, when wrapped,
// how many MiB of zeros follow it (up to 63: past the reader's inflation
// bound, where tags that point far into the profile must read as absent).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "codec.h"
#include "profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> icc;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if (data[0] & 1) {
    icc = {'k', 0, 0};
    std::vector<uint8_t> profile(rest.begin(), rest.end());
    if (data[0] & 2) profile.resize(profile.size() + (size_t(data[0] >> 2) << 20), 0);
    const auto z = korvu::codec::deflateZlib(profile, 1);
    icc.insert(icc.end(), z.begin(), z.end());
  } else {
    icc.assign(rest.begin(), rest.end());
  }
  const auto s = korvu::gangProfile_(true, std::span<const uint8_t>(icc), false);
  if (s.kind != "icc" || s.name.empty() || s.key.empty()) std::abort();
  if (s.srgbLike != (s.key == "srgb")) std::abort();
  return 0;
}
