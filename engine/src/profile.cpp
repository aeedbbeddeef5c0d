#include "profile.h"

#include <algorithm>
#include <vector>

#include "big_alloc.h"
#include "codec.h"
#include "collate.h"

namespace korvu {
namespace {

// Names are kept as UTF-16 units while they are read, the way a profile's
// "mluc" text stores them, and become UTF-8 only at the end.
using Units = std::u16string;

Units fromBytes(std::span<const uint8_t> bytes) {
  Units out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) out.push_back(char16_t(b));
  return out;
}

std::string toUtf8(const Units& units) {
  std::string out;
  auto put = [&](uint32_t c) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  };
  for (size_t k = 0; k < units.size(); ++k) {
    const uint32_t u = units[k];
    if (u >= 0xD800 && u < 0xDC00 && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] < 0xE000) {
      put(0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00));
      ++k;
    } else if (u >= 0xD800 && u < 0xE000) {
      put(0xFFFD);  // a lone surrogate has no UTF-8 form
    } else {
      put(u);
    }
  }
  return out;
}

// White space as the interface's trim() and \s see it.
bool isSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

Units trimmed(Units s) {
  while (!s.empty() && s.back() == 0) s.pop_back();
  size_t a = 0, b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

char16_t asciiLower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

// "s", any white space, then "rgb", ignoring case.
bool mentionsSrgb(const Units& s) {
  for (size_t k = 0; k < s.size(); ++k) {
    if (asciiLower(s[k]) != 's') continue;
    size_t j = k + 1;
    while (j < s.size() && isSpace(s[j])) ++j;
    if (j + 3 <= s.size() && asciiLower(s[j]) == 'r' && asciiLower(s[j + 1]) == 'g' && asciiLower(s[j + 2]) == 'b')
      return true;
  }
  return false;
}

// The inflated profile, inflated only as far as reads reach and never past
// GANG_PROFILE_READ_MAX_ bytes: the header, the tag table and the description
// are all that is read, so a profile that inflates to gigabytes costs no more
// than a real one. Bytes past the limit read as past the end of the profile.
class Profile {
 public:
  explicit Profile(std::span<const uint8_t> zlib) : zlib_(zlib) {}

  // Whether bytes [at, at + len) exist, inflating further when they may.
  bool fits(uint64_t at, uint64_t len) {
    if (at > GANG_PROFILE_READ_MAX_ || len > GANG_PROFILE_READ_MAX_ - at) {
      grow(GANG_PROFILE_READ_MAX_);
    } else {
      grow(size_t(at + len));
    }
    return at <= bytes_.size() && len <= bytes_.size() - at;
  }
  // Whether the profile could be inflated at all.
  bool readable() {
    grow(kFirst);
    return !failed_;
  }
  size_t size() const { return bytes_.size(); }
  uint8_t operator[](size_t at) const { return bytes_[at]; }
  std::span<const uint8_t> span(size_t at, size_t len) const { return std::span(bytes_).subspan(at, len); }

 private:
  static constexpr size_t kFirst = 4096;  // the header and a typical tag table

  // Inflates again from the start to at least `want` bytes (doubling, so the
  // work stays within twice the final size). When inflating fails, what was
  // inflated before stands and nothing more is read.
  void grow(size_t want) {
    if (want <= bytes_.size() || ended_ || failed_ || bytes_.size() >= GANG_PROFILE_READ_MAX_) return;
    const size_t target = std::min(GANG_PROFILE_READ_MAX_, std::max({want, kFirst, 2 * bytes_.size()}));
    auto buffer = gangBigBytes_(target);
    if (!buffer) {
      failed_ = true;
      return;
    }
    const std::span<const uint8_t> pieces[1] = {zlib_};
    const codec::Inflated got = codec::inflateInto(pieces, *buffer);
    if (!got.ok()) {
      failed_ = true;
      return;
    }
    buffer->resize(got.size);
    ended_ = got.size < target;
    bytes_ = std::move(*buffer);
  }

  std::span<const uint8_t> zlib_;
  std::vector<uint8_t> bytes_;
  bool ended_ = false;
  bool failed_ = false;
};

uint32_t be32(const Profile& p, size_t at) {
  return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | uint32_t(p[at + 3]);
}

bool sigIs(const Profile& p, size_t at, const char* sig) {
  for (size_t k = 0; k < 4; ++k)
    if (p[at + k] != uint8_t(sig[k])) return false;
  return true;
}

// Reads the space and the description of the profile as far as the data
// allows; anything past the end leaves what was read so far.
void readProfile(Profile& p, Units& space, Units& name) {
  if (!p.fits(16, 4)) return;
  space = fromBytes(p.span(16, 4));
  if (!p.fits(128, 4)) return;
  const uint32_t count = be32(p, 128);
  for (uint64_t t = 0; t < count && p.fits(132 + 12 * t, 12); ++t) {
    const size_t entry = size_t(132 + 12 * t);
    if (!sigIs(p, entry, "desc")) continue;
    const uint64_t off = be32(p, entry + 4);
    if (!p.fits(off, 4)) return;
    if (sigIs(p, size_t(off), "desc")) {
      if (!p.fits(off + 8, 4)) return;
      const uint64_t ascii = be32(p, size_t(off + 8));
      const uint64_t start = off + 12;
      const uint64_t want = ascii == 0 ? 0 : ascii - 1;
      p.fits(start, want);  // inflates as far as the text reaches, or the limit
      if (start > p.size()) return;
      const uint64_t len = std::min<uint64_t>(want, p.size() - start);
      name = fromBytes(p.span(size_t(start), size_t(len)));
    } else if (sigIs(p, size_t(off), "mluc")) {
      if (!p.fits(off + 8, 4)) return;
      if (be32(p, size_t(off + 8)) == 0) return;
      if (!p.fits(off + 20, 8)) return;
      const uint64_t len = be32(p, size_t(off + 20));
      const uint64_t at = off + be32(p, size_t(off + 24));
      if (!p.fits(at, len)) return;
      Units text;
      for (uint64_t k = 0; k + 1 < len; k += 2)
        text.push_back(char16_t(p[size_t(at + k)] << 8 | p[size_t(at + k + 1)]));
      name = std::move(text);
    }
    return;  // only the first description counts
  }
}

}  // namespace

ProfileSummary untaggedProfile() { return {"none", "RGB ", "no profile", true, "srgb"}; }

ProfileSummary gangProfile_(bool color, std::optional<std::span<const uint8_t>> icc, bool srgb) {
  if (!color) return {"none", "GRAY", "no profile", true, "srgb"};
  if (!icc) return srgb ? ProfileSummary{"srgb", "RGB ", "sRGB", true, "srgb"} : untaggedProfile();

  const std::span<const uint8_t> data = *icc;
  const size_t zero = size_t(std::find(data.begin(), data.end(), uint8_t(0)) - data.begin());
  const Units keyword = fromBytes(data.first(zero));
  Units name = keyword;
  Units space = u"????";
  const size_t start = std::min(data.size(), zero + 2);
  Profile profile(data.subspan(start));
  if (profile.readable()) readProfile(profile, space, name);

  name = trimmed(std::move(name));
  if (name.empty()) name = keyword.empty() ? u"unnamed profile" : keyword;

  ProfileSummary out;
  out.kind = "icc";
  out.space = toUtf8(space);
  out.name = toUtf8(name);
  out.srgbLike = space == u"RGB " && mentionsSrgb(name + u" " + keyword);
  out.key = out.srgbLike ? "srgb" : out.space + "|" + lowerCase(out.name);
  return out;
}

}  // namespace korvu
