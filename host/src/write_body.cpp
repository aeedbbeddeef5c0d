/*
 * Decodes the parts of a write request: percentDecode undoes the escapes, writeTarget checks the
 * header before decoding it, and bytesFromJsonArray runs a streaming parser over a JSON body. The
 * parser's handler records what went wrong in flags, and returning false from a callback stops the
 * parse; bytesFromJsonArray turns the flags into one of two messages.
 */
#include "write_body.h"

#include <nlohmann/json.hpp>

#include "os_text.h"

namespace korvu {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr const char* kNotBytes = "Expected the file's bytes";
constexpr const char* kTooBig = "This file is too big to save this way. Please restart the app and try again.";

// Collects a flat array of 0..255 straight into bytes without building a JSON
// tree (an 8 Mi element tree would take over 100 MB). Stops at the first
// element past the limit.
struct ByteArraySax : nlohmann::json_sax<nlohmann::json> {
  std::string bytes;
  int depth = 0;
  bool topIsArray = false;
  bool wrongKind = false;
  bool tooBig = false;

  // Takes the values inside the top array. Values at depth 2 or more only mark the input as wrong,
  // and a wrong element at depth 1 still adds a zero byte, so `bytes.size()` keeps counting
  // elements and the limit holds for them too. The 8388609th element sets `tooBig`.
  bool element(bool isByte, unsigned value) {
    if (depth != 1) {
      wrongKind = true;
      return true;
    }
    if (bytes.size() >= kJsonBytesMax) {
      tooBig = true;
      return false;
    }
    if (!isByte) {
      wrongKind = true;
      bytes.push_back(0);
      return true;
    }
    bytes.push_back(static_cast<char>(value));
    return true;
  }
  bool null() override { return depth == 0 ? (wrongKind = true, false) : element(false, 0); }
  bool boolean(bool) override { return depth == 0 ? (wrongKind = true, false) : element(false, 0); }
  // The parser reports negative integers here and the others as unsigned, so -1 fails the range
  // test and its cast value is never stored.
  bool number_integer(number_integer_t v) override {
    return depth == 0 ? (wrongKind = true, false) : element(v >= 0 && v <= 255, static_cast<unsigned>(v));
  }
  bool number_unsigned(number_unsigned_t v) override {
    return depth == 0 ? (wrongKind = true, false) : element(v <= 255, static_cast<unsigned>(v));
  }
  bool number_float(number_float_t, const string_t&) override {
    return depth == 0 ? (wrongKind = true, false) : element(false, 0);
  }
  bool string(string_t&) override { return depth == 0 ? (wrongKind = true, false) : element(false, 0); }
  bool binary(binary_t&) override {
    wrongKind = true;
    return false;
  }
  bool start_object(std::size_t) override {
    if (depth == 0) {
      wrongKind = true;
      return false;
    }
    if (depth == 1 && !element(false, 0)) return false;
    ++depth;
    return true;
  }
  bool key(string_t&) override { return true; }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth == 0) topIsArray = true;
    else if (depth == 1 && !element(false, 0)) return false;
    ++depth;
    return true;
  }
  bool end_array() override {
    --depth;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    wrongKind = true;
    return false;
  }
};

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      // "%41%2" becomes "A%2": the last "%" lacks a second digit and is kept. Decoding is one
      // pass, so "%2541" gives "%41".
      bytes.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // Converted only after all escapes are decoded, since a character such as "%C3%A9" is spread
  // over several.
  return lossyUtf8(bytes);
}

Result<std::string> writeTarget(const std::optional<std::string>& header) {
  if (!header) return fail("No path given");
  for (const char c : *header)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return fail("No path given");
  return percentDecode(*header);
}

Result<std::string> bytesFromJsonArray(std::string_view body) {
  ByteArraySax sax;
  const bool parsed =
      nlohmann::json::sax_parse(body.begin(), body.end(), &sax, nlohmann::json::input_format_t::json, true);
  // Tested first, because hitting the limit also makes the parse return false.
  if (sax.tooBig) return fail(kTooBig);
  if (!parsed || !sax.topIsArray || sax.wrongKind) return fail(kNotBytes);
  return std::move(sax.bytes);
}

}  // namespace korvu
