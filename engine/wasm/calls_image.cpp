// Operations on PNG bytes and decoded images: decode, stream, trimBox,
// stripDust, alphaStats, the PNG chunk maker, FAINT, HALO_PCT and exportDpi.
#include "abi.h"
#include "alpha_stats.h"
#include "image_json.h"
#include "png_chunk.h"
#include "png_reader.h"
#include "scale.h"
#include "stream.h"
#include "trim.h"

namespace korvu::wasm {
namespace {

// decode(bytes, name) → image
Result<Json> decode(Call& c) {
  auto img = gangDecode_(c.bytes(c.arg(0)), c.arg(1).is_string() ? c.arg(1).get<std::string>() : std::string());
  if (!img) return Failure{img.error()};
  return imageToJson(c, std::move(*img));
}

// stream(direction, format, bytes) → bytes
Result<Json> stream(Call& c) {
  auto r = gangStream_(c.arg(0).is_string() ? c.arg(0).get<std::string>() : "",
                       c.arg(1).is_string() ? c.arg(1).get<std::string>() : "", c.bytes(c.arg(2)));
  if (!r) return Failure{r.error()};
  return c.give(std::move(*r));
}

// trimBox(image, faint?) → box or null
Result<Json> trimBox(Call& c) {
  auto img = imageFromJson(c, c.arg(0));
  if (!img) return Failure{img.error()};
  return boxToJson(gangTrimBox_(*img, faintArg(c.arg(1))));
}

// stripDust(image, faint?) → count; the image's samples change in place.
Result<Json> stripDust(Call& c) {
  auto img = imageFromJson(c, c.arg(0));
  if (!img) return Failure{img.error()};
  const size_t n = gangStripDust_(*img, faintArg(c.arg(1)));
  if (n > 0) samplesBack(c, c.arg(0), *img);
  return Json(n);
}

// alphaStats(image) → stats
Result<Json> alphaStats(Call& c) {
  auto img = imageFromJson(c, c.arg(0));
  if (!img) return Failure{img.error()};
  return statsToJson(gangAlphaStats_(*img));
}

// chunk(type, data) → [head, data, crc]
Result<Json> chunk(Call& c) {
  const std::string type = c.arg(0).is_string() ? c.arg(0).get<std::string>() : "";
  if (type.size() != 4) return fail("a chunk type has four letters");
  std::span<const uint8_t> data = c.bytes(c.arg(1));
  if (data.size() > GANG_CHUNK_MAX_) return fail("chunk data too large");
  PngChunk ch = gangChunk_(type, data);
  return Json::array({c.give({ch.head.begin(), ch.head.end()}), c.give({data.begin(), data.end()}),
                      c.give({ch.crc.begin(), ch.crc.end()})});
}

// The engine's published constants, read once when the page loads.
Result<Json> constants(Call&) { return Json{{"FAINT", GANG_FAINT_}, {"HALO_PCT", GANG_HALO_PCT_}}; }

Result<Json> exportDpi(Call&) { return Json(gangExportDpi_()); }

constexpr Entry kCalls[] = {
    {"constants", constants}, {"exportDpi", exportDpi}, {"decode", decode},         {"stream", stream},
    {"trimBox", trimBox},     {"stripDust", stripDust}, {"alphaStats", alphaStats}, {"chunk", chunk},
};

}  // namespace

std::span<const Entry> imageCalls() { return kCalls; }

}  // namespace korvu::wasm
