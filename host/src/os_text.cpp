#include "os_text.h"

#include <cstdint>

namespace korvu {

namespace {

// What a lead byte starts: the sequence's length (0 for a byte that starts
// none) and the range its second byte must lie in, narrower after E0, ED, F0
// and F4 so that overlong forms, surrogates and values above U+10FFFF are
// invalid.
struct Lead {
  size_t n;
  uint8_t lo, hi;
};

Lead leadOf(uint8_t c) {
  if (c < 0x80) return {1, 0x80, 0xBF};
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c >= 0xE0 && c <= 0xEF) return {3, uint8_t(c == 0xE0 ? 0xA0 : 0x80), uint8_t(c == 0xED ? 0x9F : 0xBF)};
  if (c >= 0xF0 && c <= 0xF4) return {4, uint8_t(c == 0xF0 ? 0x90 : 0x80), uint8_t(c == 0xF4 ? 0x8F : 0xBF)};
  return {0, 0x80, 0xBF};
}

// How many bytes from s[i] (a lead byte of a sequence of two or more) belong
// to its sequence: the lead and the well-formed bytes after it, up to n.
size_t spanOf(std::string_view s, size_t i, const Lead& lead) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  if (i + 1 >= s.size() || b(i + 1) < lead.lo || b(i + 1) > lead.hi) return 1;
  size_t k = 2;
  while (k < lead.n && i + k < s.size() && (b(i + k) & 0xC0) == 0x80) ++k;
  return k;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is invalid.
size_t sequenceLength(std::string_view s, size_t i) {
  const Lead lead = leadOf(static_cast<uint8_t>(s[i]));
  if (lead.n <= 1) return lead.n;
  return spanOf(s, i, lead) == lead.n ? lead.n : 0;
}

// How many bytes a maximal invalid prefix spans: a truncated but otherwise well
// started sequence is replaced by one U+FFFD, as the usual lossy decoders do.
size_t invalidLength(std::string_view s, size_t i) {
  const Lead lead = leadOf(static_cast<uint8_t>(s[i]));
  return lead.n <= 1 ? 1 : spanOf(s, i, lead);
}

}  // namespace

bool validUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = sequenceLength(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossyUtf8(std::string_view bytes) {
  if (validUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = sequenceLength(bytes, i);
    if (n) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += invalidLength(bytes, i);
    }
  }
  return out;
}

}  // namespace korvu
