#include "arranged_text.h"

#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace korvu {
namespace {

using json = nlohmann::json;

// Keys go out in the order of the JSON tree's objects (sorted by bytes), so
// each writer below lists its fields alphabetically.

// Anything but a plain integer is rare here (fillers may have fractional
// sides) and goes through the JSON library's own writer so that it reads the
// same.
void put(std::string& out, const json& v) { out += v.dump(-1, ' ', false, json::error_handler_t::replace); }

void put(std::string& out, int64_t v) { out += std::to_string(v); }

void put(std::string& out, bool v) { out += v ? "true" : "false"; }

void putText(std::string& out, const std::string& s) {
  // Plain printable ASCII without quote or backslash needs no escaping.
  for (const unsigned char c : s) {
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return put(out, json(s));
  }
  out += '"';
  out += s;
  out += '"';
}

// Whole numbers as integers, the rest as the library writes a double: the
// rule of the JSON tree's writer for lengths kept as doubles.
void putLength(std::string& out, double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 9.0e15) return put(out, int64_t(v));
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  put(out, json(v));
}

void put(std::string& out, const Placement& p) {
  out += "{\"customer\":";
  putText(out, p.customer);
  out += ",\"h\":";
  put(out, p.h);
  out += ",\"i\":";
  out += std::to_string(p.i);
  out += ",\"turned\":";
  put(out, p.turned);
  out += ",\"w\":";
  put(out, p.w);
  out += ",\"x\":";
  put(out, p.x);
  out += ",\"y\":";
  put(out, p.y);
  out += '}';
}

void put(std::string& out, const FillerSpot& s) {
  out += "{\"h\":";
  putLength(out, s.h);
  out += ",\"id\":";
  putText(out, s.id);
  out += ",\"turned\":";
  put(out, s.turned);
  out += ",\"w\":";
  putLength(out, s.w);
  out += ",\"x\":";
  putLength(out, s.x);
  out += ",\"y\":";
  putLength(out, s.y);
  out += '}';
}

void put(std::string& out, const Band& b) {
  out += "{\"customer\":";
  putText(out, b.customer);
  out += ",\"h\":";
  put(out, b.h);
  out += ",\"name\":";
  putText(out, b.name);
  out += ",\"y\":";
  put(out, b.y);
  out += '}';
}

void put(std::string& out, const ArrangedSheet& s);

template <class T>
void putList(std::string& out, const std::vector<T>& list) {
  out += '[';
  for (size_t k = 0; k < list.size(); ++k) {
    if (k) out += ',';
    put(out, list[k]);
  }
  out += ']';
}

void putCuts(std::string& out, const std::vector<double>& cuts) {
  out += '[';
  for (size_t k = 0; k < cuts.size(); ++k) {
    if (k) out += ',';
    putLength(out, cuts[k]);
  }
  out += ']';
}

void put(std::string& out, const ArrangedSheet& s) {
  out += "{\"bands\":";
  putList(out, s.bands);
  out += ",\"cuts\":";
  putCuts(out, s.cuts);
  out += ",\"fillers\":";
  putList(out, s.fillers);
  out += ",\"height\":";
  put(out, s.height);
  out += ",\"placed\":";
  putList(out, s.placed);
  out += '}';
}

}  // namespace

std::string gangArrangedText_(const std::optional<std::vector<ArrangedSheet>>& sheets) {
  if (!sheets) return "null";
  std::string out;
  size_t pieces = 0;
  for (const ArrangedSheet& s : *sheets) pieces += s.placed.size() + s.fillers.size();
  out.reserve(64 + pieces * 96);
  putList(out, *sheets);
  return out;
}

}  // namespace korvu
