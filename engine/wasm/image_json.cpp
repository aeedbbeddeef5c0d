/*
 * Carries decoded images between the page's JSON records and the engine's Image, with samples and
 * ICC bytes travelling in the call's byte tables. Reading copies them, so in-place edits reach the
 * page only through a separate write-back. The remaining helpers convert small arguments and
 * answers.
 */
#include "image_json.h"

#include <cstring>

namespace korvu::wasm {

Result<Image> imageFromJson(const Call& c, const Json& j) {
  if (!j.is_object()) return fail("not a decoded image");
  const double w = num(j, "w", -1), h = num(j, "h", -1);
  const int depth = num(j, "depth", 8) == 16 ? 16 : 8;
  // A missing w or h reads as -1 and is refused here, before the casts to 32 bits.
  if (w < 0 || h < 0 || w > UINT32_MAX || h > UINT32_MAX) return fail("not a decoded image");
  auto img = gangNewImage_(static_cast<uint32_t>(w), static_cast<uint32_t>(h), depth);
  if (!img) return img;
  std::span<const uint8_t> px = c.bytes(j["px"]);
  if (px.size() != img->px.size()) return fail("the image's samples do not match its size");
  if (!px.empty()) std::memcpy(img->px.data(), px.data(), px.size());
  // A null dpi counts as absent, matching the null imageToJson writes for an unset one.
  if (has(j, "dpi")) img->dpi = num(j, "dpi", 0);
  if (c.hasBytes(j["icc"])) {
    auto icc = c.bytes(j["icc"]);
    img->icc = std::vector<uint8_t>(icc.begin(), icc.end());
  }
  img->srgb = flag(j, "srgb", false);
  img->color = flag(j, "color", true);
  return img;
}

Json imageToJson(Call& c, Image&& img) {
  Json j = {{"w", img.w}, {"h", img.h}, {"depth", img.depth}};
  j["px"] = c.give(std::move(img.px), img.depth == 16);
  j["dpi"] = img.dpi ? Json(*img.dpi) : Json(nullptr);
  j["icc"] = img.icc ? c.give(std::move(*img.icc)) : Json(nullptr);
  j["srgb"] = img.srgb;
  j["color"] = img.color;
  return j;
}

// Call after changing the samples: copies them over the input array, then marks it changed. On a
// size mismatch neither happens.
void samplesBack(Call& c, const Json& j, const Image& img) {
  std::span<uint8_t> px = c.bytes(j["px"]);
  if (px.size() != img.px.size()) return;
  if (!px.empty()) std::memcpy(px.data(), img.px.data(), px.size());
  c.touch(j["px"]);
}

Json boxToJson(const std::optional<PixelBox>& box) {
  if (!box) return nullptr;
  return {{"x", box->x}, {"y", box->y}, {"w", box->w}, {"h", box->h}};
}

Json statsToJson(const AlphaStats& s) {
  return {{"visible", s.visible}, {"semi", s.semi}, {"soft", s.soft}, {"softPct", s.softPct}, {"haloRisk", s.haloRisk}};
}

// A given 0 stays a value; only a non-number yields none.
std::optional<double> faintArg(const Json& j) {
  if (j.is_number()) return j.get<double>();
  return std::nullopt;
}

}  // namespace korvu::wasm
