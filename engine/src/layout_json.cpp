/*
 * Wraps the engine's operations as JSON in, JSON out. Small readers fetch one field each and give
 * a default when it is absent or of the wrong type; the record readers build on them, and the
 * operations use both, call the engine and return its answer. Records go out through the to_json
 * overloads, which the JSON library finds by argument type, so an operation can simply return a
 * record. An engine result without a value becomes JSON null.
 */
#include "layout_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fillers.h"
#include "free_space.h"
#include "layout.h"
#include "split.h"

namespace korvu {
namespace {

// Whole numbers go out as integers, the way the interface writes them.
json num(double v) {
  // The range keeps the cast defined and stays below 2^53, up to which a double holds every whole
  // number exactly. 12.0 goes out as 12, 12.5 as it is, infinity as null.
  if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 9.0e15) return int64_t(v);
  if (!std::isfinite(v)) return nullptr;
  return v;
}

// The pointer leads into `j` and must not outlive it. A key holding null is still found; a missing
// key or a non-object gives nullptr, which lets the readers below accept a value of any kind.
const json* field(const json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

std::optional<double> optNumber(const json& j, const char* key) {
  const json* f = field(j, key);
  if (!f || !f->is_number()) return std::nullopt;
  return f->get<double>();
}

double number(const json& j, const char* key, double fallback = 0) { return optNumber(j, key).value_or(fallback); }

// Whole pixels: fractions round half up. Held within ±10^12 (far beyond any
// film) so that sums over any number of pieces stay inside 64 bits.
int64_t pixels(const json& j, const char* key) {
  // Clamped before the cast, since casting a double outside the range of int64_t is undefined.
  // Then 2.5 gives 3 and -2.5 gives -2.
  const double v = std::clamp(number(j, key), -1e12, 1e12);
  return int64_t(std::floor(v + 0.5));
}

std::string text(const json& j, const char* key) {
  const json* f = field(j, key);
  return f && f->is_string() ? f->get<std::string>() : std::string();
}

// Truth as the interface sees it: false, 0, "", null and absent are off.
bool truth(const json& j, const char* key, bool fallback = false) {
  const json* f = field(j, key);
  // The fallback covers an absent key alone: an explicit null is off even where the default is on.
  if (!f) return fallback;
  if (f->is_boolean()) return f->get<bool>();
  if (f->is_number()) return f->get<double>() != 0;
  if (f->is_string()) return !f->get<std::string>().empty();
  if (f->is_null()) return false;
  return true;
}

// Returns a reference, not a copy. The static list keeps that reference valid when the key is
// missing, and a loop over it then runs zero times.
const json& list(const json& j, const char* key) {
  static const json empty = json::array();
  const json* f = field(j, key);
  return f && f->is_array() ? *f : empty;
}

// A number read the way Number() reads a value; NaN when it is not one.
double numberLike(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_null()) return 0;
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    const size_t a = s.find_first_not_of(" \t\n\r\f\v");
    if (a == std::string::npos) return 0;
    const size_t b = s.find_last_not_of(" \t\n\r\f\v");
    const std::string t = s.substr(a, b - a + 1);
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    // The whole text must be used up, so "12px" is no number. strtod also takes hexadecimal, which
    // the letter test turns away.
    if (end == t.c_str() + t.size() && t.find_first_of("xXpP") == std::string::npos) return d;
  }
  return std::nan("");
}

// Looser than number(): the text "12.5" gives 12.5 and true gives 1. The film figures are read
// this way.
double numberOrZero(const json& j, const char* key) {
  const json* f = field(j, key);
  if (!f) return 0;
  const double d = numberLike(*f);
  return std::isnan(d) ? 0 : d;
}

std::vector<Piece> piecesOf(const json& args) {
  std::vector<Piece> pieces;
  // A malformed entry still becomes a piece, 0 × 0, so the indices in an answer match the
  // positions in "pieces".
  for (const json& p : list(args, "pieces")) pieces.push_back(pieceFromJson(p));
  return pieces;
}

std::vector<FillerSize> fillersOf(const json& args) {
  std::vector<FillerSize> fillers;
  for (const json& f : list(args, "fillers")) fillers.push_back(fillerFromJson(f));
  return fillers;
}

Box boxFromJson(const json& j) { return {number(j, "x"), number(j, "y"), number(j, "w"), number(j, "h")}; }

}  // namespace

// The library makes an object of a brace list whose inner pairs all begin with a string. `place`
// and `free` start as arrays, so they stay lists when empty.
void to_json(json& j, const PackResult& r) {
  json place = json::array(), free = json::array();
  for (const PackPlace& p : r.place) place.push_back({{"x", p.x}, {"y", p.y}, {"turned", p.turned}});
  for (const PackRect& f : r.free) free.push_back({{"x", f.x}, {"y", f.y}, {"w", f.w}, {"h", f.h}});
  j = {{"height", r.height}, {"place", std::move(place)}, {"free", std::move(free)}};
}

void to_json(json& j, const Placement& p) {
  j = {{"i", p.i}, {"x", p.x}, {"y", p.y}, {"w", p.w}, {"h", p.h}, {"turned", p.turned}, {"customer", p.customer}};
}

void to_json(json& j, const Band& b) { j = {{"name", b.name}, {"y", b.y}, {"h", b.h}, {"customer", b.customer}}; }

void to_json(json& j, const Box& b) { j = {{"x", num(b.x)}, {"y", num(b.y)}, {"w", num(b.w)}, {"h", num(b.h)}}; }

void to_json(json& j, const FreeRect& r) {
  j = {{"x", num(r.x)}, {"y", num(r.y)}, {"w", num(r.w)}, {"h", num(r.h)}};
  // The customer goes out for owned space only, and freeRectFromJson reads it under the same
  // condition.
  if (r.owned) {
    j["owned"] = true;
    j["customer"] = r.customer;
  }
  if (r.clip) j["clip"] = *r.clip;
}

void to_json(json& j, const Region& r) {
  j = {{"x", num(r.x)}, {"y", num(r.y)}, {"w", num(r.w)}, {"h", num(r.h)}};
  if (r.owned) {
    j["owned"] = true;
    j["customer"] = r.customer;
  }
  j["placed"] = r.placed;
}

void to_json(json& j, const Layout& l) {
  json cuts = json::array();
  for (double c : l.cuts) cuts.push_back(num(c));
  j = {{"placed", l.placed},   {"height", l.height}, {"cuts", std::move(cuts)}, {"bands", l.bands},
       {"regions", l.regions}, {"free", l.free},     {"packFree", l.packFree}};
  // Gives readers a list under each of these keys, never null.
  for (const char* k : {"placed", "bands", "regions", "free", "packFree"})
    if (j[k].is_null()) j[k] = json::array();
}

void to_json(json& j, const FillerSpot& s) {
  j = {{"id", s.id}, {"x", num(s.x)}, {"y", num(s.y)}, {"w", num(s.w)}, {"h", num(s.h)}, {"turned", s.turned}};
}

void to_json(json& j, const ArrangedSheet& s) {
  json cuts = json::array();
  for (double c : s.cuts) cuts.push_back(num(c));
  j = {{"placed", s.placed},
       {"fillers", s.fillers},
       {"height", s.height},
       {"cuts", std::move(cuts)},
       {"bands", s.bands}};
  for (const char* k : {"placed", "fillers", "bands"})
    if (j[k].is_null()) j[k] = json::array();
}

void to_json(json& j, const ProfileSummary& p) {
  j = {{"kind", p.kind}, {"space", p.space}, {"name", p.name}, {"srgbLike", p.srgbLike}, {"key", p.key}};
}

void to_json(json& j, const FilmStats& s) {
  j = {{"cost", num(s.cost)},           {"saved", num(s.saved)},       {"util", num(s.util)},
       {"utilMains", num(s.utilMains)}, {"packedIn", num(s.packedIn)}, {"paddedIn", num(s.paddedIn)}};
}

Piece pieceFromJson(const json& j) { return {pixels(j, "w"), pixels(j, "h"), text(j, "customer")}; }

FillerSize fillerFromJson(const json& j) {
  return {text(j, "id"), number(j, "w"), number(j, "h"), text(j, "customer"), truth(j, "shop")};
}

FreeRect freeRectFromJson(const json& j) {
  FreeRect r{number(j, "x"), number(j, "y"), number(j, "w"), number(j, "h"), truth(j, "owned"), {}, std::nullopt};
  if (r.owned) r.customer = text(j, "customer");
  if (const json* clip = field(j, "clip"); clip && clip->is_object()) r.clip = boxFromJson(*clip);
  return r;
}

Placement placementFromJson(const json& j) {
  const double i = number(j, "i");
  // The bounds keep the cast defined: -1 or an index too large becomes 0, and 2.9 becomes 2.
  return {i >= 0 && i < double(SIZE_MAX) ? size_t(i) : 0,
          pixels(j, "x"),
          pixels(j, "y"),
          pixels(j, "w"),
          pixels(j, "h"),
          truth(j, "turned"),
          text(j, "customer")};
}

// An object with missing fields still makes a profile, with those fields blank or off; no value
// means there was no object at all.
std::optional<ProfileSummary> profileFromJson(const json& j) {
  if (!j.is_object()) return std::nullopt;
  return ProfileSummary{text(j, "kind"), text(j, "space"), text(j, "name"), truth(j, "srgbLike"), text(j, "key")};
}

FilmStatsInput filmStatsInputFromJson(const json& j) {
  FilmStatsInput in;
  in.widthIn = numberOrZero(j, "widthIn");
  in.packedIn = numberOrZero(j, "packedIn");
  // Only an absent length (or null) falls back to the packed one.
  if (const json* f = field(j, "paddedIn"); f && !f->is_null()) in.paddedIn = numberOrZero(j, "paddedIn");
  in.mainSqIn = numberOrZero(j, "mainSqIn");
  in.fillerSqIn = numberOrZero(j, "fillerSqIn");
  in.rate = numberOrZero(j, "rate");
  return in;
}

json packJson(const json& args) {
  std::vector<PackSize> sizes;
  for (const json& s : list(args, "sizes")) {
    // The pair form needs two numbers. Any other array goes to the object reader, which finds no
    // "w" or "h" in it and gives 0, so the test below refuses the whole job. 99.5 rounds to 100,
    // but 0.4 rounds to 0 and is refused as well.
    if (s.is_array() && s.size() >= 2 && s[0].is_number() && s[1].is_number())
      sizes.push_back({int64_t(std::floor(std::clamp(s[0].get<double>(), -1e12, 1e12) + 0.5)),
                       int64_t(std::floor(std::clamp(s[1].get<double>(), -1e12, 1e12) + 0.5))});
    else sizes.push_back({pixels(s, "w"), pixels(s, "h")});
  }
  for (const PackSize& s : sizes)
    if (s.w < 1 || s.h < 1) return nullptr;  // nothing can place an empty rectangle
  auto r = gangPack_(sizes, pixels(args, "width"), pixels(args, "gap"), truth(args, "turn"));
  if (!r) return nullptr;
  return *r;
}

std::optional<std::vector<ArrangedSheet>> arrangeFromJson(const json& args) {
  return arrangePieces(piecesOf(args), args);
}

// Fillers and their rules still come from `args`. Turning fillers is on when the key is absent,
// while an absent "fillerMax" stays unset instead of reading as 0.
std::optional<std::vector<ArrangedSheet>> arrangePieces(std::span<const Piece> pieces, const json& args) {
  const auto fillers = fillersOf(args);
  FillerRules rules{truth(args, "fillerTurn", true), optNumber(args, "fillerMax")};
  return gangArrange_(pieces, pixels(args, "width"), pixels(args, "gap"), text(args, "mode"), pixels(args, "limit"),
                      fillers, rules);
}

json arrangeJson(const json& args) {
  auto sheets = arrangeFromJson(args);
  if (!sheets) return nullptr;
  json out = json::array();
  for (const ArrangedSheet& s : *sheets) out.push_back(s);
  return out;
}

// Free space is included, as countFree is left at its default.
json layoutJson(const json& args) {
  auto l = gangLayoutOnce_(piecesOf(args), pixels(args, "width"), pixels(args, "gap"), text(args, "mode"));
  if (!l) return nullptr;
  return *l;
}

json layoutRowsJson(const json& args) {
  return gangLayoutRows_(piecesOf(args), pixels(args, "width"), pixels(args, "gap"), truth(args, "sort", true));
}

json fillGapsJson(const json& args) {
  std::vector<FreeRect> free;
  for (const json& r : list(args, "free")) free.push_back(freeRectFromJson(r));
  const json* opts = field(args, "options");
  FillOptions options;
  if (opts) options = {optNumber(*opts, "max"), optNumber(*opts, "width")};
  // Only the value false forbids turning.
  const json* turn = field(args, "turn");
  // Unlike with truth(), the values 0, "" and null leave turning allowed.
  const bool mayTurn = !(turn && turn->is_boolean() && !turn->get<bool>());
  auto spots = gangFillGaps_(free, fillersOf(args), mayTurn, number(args, "maxY"), number(args, "gap"), options);
  json out = json::array();
  for (const FillerSpot& s : spots) out.push_back(s);
  return out;
}

json freeAroundJson(const json& args) {
  std::vector<Placement> placed;
  for (const json& p : list(args, "placed")) placed.push_back(placementFromJson(p));
  json out = json::array();
  for (const FreeRect& r : gangFreeAround_(number(args, "width"), number(args, "height"), placed, number(args, "gap")))
    out.push_back(r);
  return out;
}

json fillerBandHintJson(const json& args) {
  std::vector<FillerOwner> owners;
  for (const json& f : list(args, "fillers")) owners.push_back({text(f, "customer"), truth(f, "shop")});
  std::vector<std::string> customers;
  // An entry that is not text becomes an empty name, so the list keeps its length.
  for (const json& c : list(args, "customers")) customers.push_back(c.is_string() ? c.get<std::string>() : "");
  return gangFillerBandHint_(text(args, "mode"), truth(args, "fillOn"), owners, customers);
}

json profileJson(const json& args) {
  std::optional<std::vector<uint8_t>> icc;
  // An empty array counts as a profile of no bytes, which differs from null or a missing key,
  // where `icc` stays unset.
  if (const json* f = field(args, "icc"); f && f->is_array()) {
    icc.emplace();
    for (const json& b : *f) icc->push_back(b.is_number() ? uint8_t(b.get<double>()) : 0);
  }
  std::optional<std::span<const uint8_t>> view;
  // The view borrows the bytes of `icc`, which must stay alive and unchanged until the call
  // returns.
  if (icc) view = std::span<const uint8_t>(*icc);
  return gangProfile_(truth(args, "color", true), view, truth(args, "srgb"));
}

json profileProblemsJson(const json& args) {
  const json& items = args.is_array() ? args : list(args, "designs");
  std::vector<NamedProfile> designs;
  for (const json& d : items) {
    const json* p = field(d, "profile");
    // A design without a profile stays in the list under its name, with the profile unset.
    designs.push_back({text(d, "name"), p ? profileFromJson(*p) : std::nullopt});
  }
  return gangProfileProblems_(designs);
}

// An absent "dpi" is passed on as unset, so it can be told from 0.
json dpiProblemJson(const json& args) {
  return gangDpiProblem_(text(args, "name"), optNumber(args, "dpi"), number(args, "width"), number(args, "min", 150));
}

json mixProblemJson(const json& args) {
  return gangMixProblem_(text(args, "name"), optNumber(args, "dpi"), number(args, "sheetDpi", 300));
}

json filmStatsJson(const json& args) { return gangFilmStats_(filmStatsInputFromJson(args)); }

// An absent "area" is passed on as unset, whereas an absent "count" reads as 0.
json savingsCaptionJson(const json& args) {
  return gangSavingsCaption_(number(args, "count"), optNumber(args, "area"));
}

}  // namespace korvu
