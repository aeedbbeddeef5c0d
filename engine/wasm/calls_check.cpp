// Profile and resolution checks, film figures and label helpers: profile,
// profileProblems, dpiProblem, mixProblem, filmStats, savingsCaption,
// labelPx, foldLabel. Records go through the engine's JSON forms (layout_json.h).
#include "abi.h"
#include "labels.h"
#include "layout_json.h"

namespace korvu::wasm {

namespace {

// labelPx(dpi?): absent or 0 means 300.
Result<Json> labelPx(Call& c) { return Json(gangLabelPx_(c.arg(0).is_number() ? c.arg(0).get<double>() : 0)); }

Result<Json> foldLabel(Call& c) { return Json(gangFoldLabel_(str(c.arg(0)))); }

// profile({color, icc, srgb}); icc arrives by address, not as JSON numbers.
Result<Json> profile(Call& c) {
  const Json& src = c.arg(0);
  std::optional<std::span<const uint8_t>> icc;
  if (src.is_object() && c.hasBytes(src["icc"])) icc = c.bytes(src["icc"]);
  return Json(gangProfile_(flag(src, "color", true), icc, flag(src, "srgb", false)));
}

// profileProblems takes [{name, profile}] or [[name, profile]].
Result<Json> profileProblems(Call& c) {
  Json list = Json::array();
  if (c.arg(0).is_array())
    for (const Json& e : c.arg(0)) {
      if (e.is_array())
        list.push_back({{"name", e.size() > 0 ? e[0] : Json()}, {"profile", e.size() > 1 ? e[1] : Json()}});
      else list.push_back(e);
    }
  return profileProblemsJson(list);
}

Result<Json> dpiProblem(Call& c) { return dpiProblemJson(named(c, {"name", "dpi", "width", "min"})); }

Result<Json> mixProblem(Call& c) { return mixProblemJson(named(c, {"name", "dpi", "sheetDpi"})); }

Result<Json> filmStats(Call& c) { return filmStatsJson(c.arg(0).is_object() ? c.arg(0) : Json::object()); }

Result<Json> savingsCaption(Call& c) { return savingsCaptionJson(named(c, {"count", "area"})); }

constexpr Entry kCalls[] = {
    {"labelPx", labelPx},       {"foldLabel", foldLabel},
    {"profile", profile},       {"profileProblems", profileProblems},
    {"dpiProblem", dpiProblem}, {"mixProblem", mixProblem},
    {"filmStats", filmStats},   {"savingsCaption", savingsCaption},
};

}  // namespace

std::span<const Entry> checkCalls() { return kCalls; }

}  // namespace korvu::wasm
