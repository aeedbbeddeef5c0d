/*
 * Writes the facts as a JSON object that keeps insertion order, so the order of the statements is
 * the order of the keys.
 */
#include "design_facts_json.h"

#include "layout_json.h"

namespace korvu {

nlohmann::ordered_json designFactsJson(const DesignFacts& f) {
  using J = nlohmann::ordered_json;
  J j = J::object();
  if (f.listed) {
    j["v"] = INFO_V;
    j["size"] = f.listed->size;
    j["modified"] = f.listed->modified;
  }
  if (f.dpiSet) j["dpiSet"] = *f.dpiSet;
  if (f.filler) j["filler"] = *f.filler;
  if (f.shopFiller) j["shopFiller"] = *f.shopFiller;
  if (f.headerRead) {
    j["w"] = f.w;
    j["h"] = f.h;
    j["dpi"] = f.dpi ? J(*f.dpi) : J(nullptr);
    j["depth"] = f.depth;
    j["profile"] = J(json(f.profile));  // the profile summary's own writer
  }
  if (f.trim) {
    // The outer optional says whether trim is known, the inner whether there is a box, so a known
    // lack of one is written as null instead of being left out.
    const auto& box = *f.trim;
    j["trim"] = box ? J{{"x", box->x}, {"y", box->y}, {"w", box->w}, {"h", box->h}} : J(nullptr);
  }
  if (f.halo) j["halo"] = *f.halo;
  if (f.softPct) j["softPct"] = *f.softPct;
  if (f.exact) j["exact"] = true;
  if (f.tscale) j["tscale"] = *f.tscale;
  if (f.noThumb) j["noThumb"] = true;
  if (f.error) j["error"] = *f.error;
  return j;
}

}  // namespace korvu
