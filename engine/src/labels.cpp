/*
 * Turns any UTF-8 text into the code points a label draws, and picks the label height. Text is
 * decomposed and folded first, then upper-cased, then decoded once more. Encoding and decoding are
 * done by hand here, while decomposition and upper-casing come from the text map.
 */
#include "labels.h"

#include <cmath>

#include "textmap.h"

namespace korvu {

namespace {

void putUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Letters and marks NFD leaves whole, spelled the way the font can print them.
const char* plainSpelling(char32_t c) {
  switch (c) {
    case U'Æ':
      return "AE";
    case U'æ':
      return "ae";
    case U'Ø':
      return "O";
    case U'ø':
      return "o";
    case U'Œ':
      return "OE";
    case U'œ':
      return "oe";
    case U'ß':
      return "ss";
    case U'\u2018':
    case U'\u2019':
    case U'\u02BC':
      return "'";
    case U'\u201C':
    case U'\u201D':
      return "\"";
    default:
      return nullptr;
  }
}

}  // namespace

uint32_t gangLabelPx_(double dpi) {
  // The negated test also catches NaN, which would slip past dpi <= 0.
  if (!(dpi > 0)) dpi = 300;
  const double least = std::ceil(0.15 * dpi);
  if (!(least <= 1e6)) return 7;  // absurd resolutions: keep the label printable
  const uint32_t need = least < 7 ? 7 : uint32_t(least);
  // Rounds up to a multiple of 7: at 300 DPI `need` is 45, 51 / 7 is 7, and that gives 49.
  return (need + 6) / 7 * 7;
}

std::u32string gangCodePoints_(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = uint8_t(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool good = len > 0 && i + size_t(len) <= s.size();
    for (int k = 1; good && k < len; ++k) {
      const auto t = uint8_t(s[i + size_t(k)]);
      if ((t & 0xC0) != 0x80) good = false;
      c = (c << 6) | (t & 0x3F);
    }
    if (!good) {
      out += U'\uFFFD';
      // Steps one byte only, so a good character after a broken sequence survives: E2 82 41 gives
      // two U+FFFD, then A.
      ++i;
      continue;
    }
    out += c;
    i += size_t(len);
  }
  return out;
}

std::string gangFoldLabel_(std::string_view text) {
  const std::optional<std::string> nfd = textDecompose(text);
  std::string out;
  out.reserve(text.size());
  for (char32_t c : gangCodePoints_(nfd ? std::string_view(*nfd) : text)) {
    // Marks are dropped only when decomposition worked; otherwise the text is folded as it came.
    if (nfd && c >= 0x300 && c <= 0x36F) continue;
    if (const char* plain = plainSpelling(c)) {
      out += plain;
    } else {
      putUtf8(out, c);
    }
  }
  return out;
}

// Folding comes first, so ß becomes ss and then SS.
std::u32string gangLabelChars_(std::string_view text) { return gangCodePoints_(textUpper(gangFoldLabel_(text))); }

}  // namespace korvu
