// build(designs, options): the sheet build. Design and filler bytes arrive
// by address and are copied into the engine's inputs (the page's copies are
// freed at once); each written sheet streams out through korvu_emit as it is
// compressed, so the module holds at most one batch of raw lines and one
// piece of compressed output at a time. The reply names each sheet's bytes
// as {"$s": stream}; the page joins the streamed pieces.
#include <memory>

#include "abi.h"
#include "build.h"
#include "sheet_json.h"
#include "imports.h"
#include "layout_json.h"

namespace korvu::wasm {
namespace {

class PageSink final : public ByteSink {
 public:
  explicit PageSink(uint32_t stream) : stream_(stream) {}
  bool write(std::span<const uint8_t> bytes) override {
    while (!bytes.empty()) {
      const size_t n = bytes.size() < (size_t{1} << 30) ? bytes.size() : (size_t{1} << 30);
      korvu_emit(stream_, bytes.data(), static_cast<uint32_t>(n));
      bytes = bytes.subspan(n);
    }
    return true;
  }

 private:
  uint32_t stream_;
};

std::optional<double> optNum(const Json& j, const char* key) {
  if (!has(j, key) || !j[key].is_number()) return std::nullopt;
  return j[key].get<double>();
}

std::optional<std::string> optText(const Json& j, const char* key) {
  if (!has(j, key) || !j[key].is_string()) return std::nullopt;
  return j[key].get<std::string>();
}

std::vector<uint8_t> takeBytes(Call& c, const Json& ref) {
  std::span<const uint8_t> b = c.bytes(ref);
  std::vector<uint8_t> out(b.begin(), b.end());
  c.release(ref);
  return out;
}

DesignInput designFromJson(Call& c, const Json& j) {
  DesignInput d;
  d.itemNumber = text(j, "itemNumber");
  d.name = optText(j, "name");
  if (j.is_object() && j.contains("bytes")) d.bytes = takeBytes(c, j["bytes"]);
  const double qty = num(j, "qty", 0);
  d.qty = qty >= 1 && qty < 4294967296.0 ? static_cast<uint32_t>(qty) : 0;
  d.dpi = optNum(j, "dpi");
  d.customer = optText(j, "customer");
  return d;
}

FillerInput fillerFromJson(Call& c, const Json& j) {
  FillerInput f;
  f.id = text(j, "id");
  f.name = optText(j, "name");
  if (j.is_object() && c.hasBytes(j.value("bytes", Json()))) f.bytes = takeBytes(c, j["bytes"]);
  f.dpi = optNum(j, "dpi");
  f.customer = text(j, "customer");
  f.shop = flag(j, "shop", false);
  return f;
}

BuildOptions optionsFromJson(Call& c, const Json& j) {
  BuildOptions o;
  o.widthIn = num(j, "widthIn", o.widthIn);
  o.edgeIn = num(j, "edgeIn", o.edgeIn);
  o.gapIn = num(j, "gapIn", o.gapIn);
  // Only the value false turns trimming off.
  o.trim = !(has(j, "trim") && j["trim"].is_boolean() && !j["trim"].get<bool>());
  o.layout = optText(j, "layout");
  if (has(j, "turn")) o.turn = !(j["turn"].is_boolean() && !j["turn"].get<bool>());
  o.minDpi = num(j, "minDpi", o.minDpi);
  o.maxLengthIn = optNum(j, "maxLengthIn");
  o.padToLength = flag(j, "padToLength", false);
  o.stripDust = flag(j, "stripDust", false);
  o.faint = num(j, "faint", o.faint);
  o.fillGaps = flag(j, "fillGaps", false);
  if (has(j, "fillers") && j["fillers"].is_array()) {
    o.fillers.emplace();
    for (const Json& f : j["fillers"]) o.fillers->push_back(fillerFromJson(c, f));
  }
  o.fillerMax = num(j, "fillerMax", o.fillerMax);
  o.drawCuts = flag(j, "drawCuts", false);
  o.drawLabels = flag(j, "drawLabels", false);
  o.dropBytes = flag(j, "dropBytes", false);
  o.threads = 1;
  return o;
}

Json sourceRecord(const PreparedDesign& p) {
  return {{"itemNumber", p.itemNumber}, {"name", p.name},     {"w", p.image.w},
          {"h", p.image.h},             {"depth", p.image.depth}, {"dpi", p.dpi},
          {"pw", p.pw},                 {"ph", p.ph},         {"profile", Json(p.profile)},
          {"customer", p.customer},     {"filler", p.filler}, {"shop", p.shop}};
}

Result<Json> build(Call& c) {
  std::vector<DesignInput> designs;
  if (c.arg(0).is_array())
    for (const Json& d : c.arg(0)) designs.push_back(designFromJson(c, d));
  BuildOptions o = optionsFromJson(c, c.arg(1));
  o.onStep = [](const std::string& t) { korvu_step(t.data(), static_cast<uint32_t>(t.size())); };
  std::vector<std::unique_ptr<PageSink>> sinks;
  o.sheetSink = [&sinks](size_t index, size_t) -> ByteSink* {
    while (sinks.size() <= index) sinks.push_back(std::make_unique<PageSink>(static_cast<uint32_t>(sinks.size())));
    return sinks[index].get();
  };

  auto r = gangBuild_(designs, o);
  if (!r) return Failure{r.error()};

  Json sheets = Json::array();
  for (size_t i = 0; i < r->sheets.size(); ++i) {
    const WrittenSheet& s = r->sheets[i];
    const Json pieces = writtenPiecesJson(s.pieces);
    sheets.push_back({{"blob", s.blob.empty() ? Json{{"$s", i}} : c.give(s.blob)},
                      {"widthIn", s.widthIn},
                      {"lengthIn", s.lengthIn},
                      {"widthPx", s.widthPx},
                      {"heightPx", s.heightPx},
                      {"pieces", pieces},
                      {"fillerCount", s.fillerCount}});
  }
  Json sources = Json::object();
  for (const PreparedDesign& p : r->sources) sources[p.itemNumber] = sourceRecord(p);
  Json list = Json::array();
  for (const BuildDesign& d : r->designs)
    list.push_back({{"itemNumber", d.itemNumber}, {"w", d.w}, {"h", d.h}, {"dpi", d.dpi}, {"scale", d.scale},
                    {"qty", d.qty}});
  return Json{{"dpi", r->dpi},
              {"depth", r->depth},
              {"sheets", std::move(sheets)},
              {"warnings", r->warnings},
              {"dustCleared", r->dustCleared},
              {"sources", std::move(sources)},
              {"designs", std::move(list)}};
}

constexpr Entry kCalls[] = {
    {"build", build},
};

}  // namespace

std::span<const Entry> buildCalls() { return kCalls; }

}  // namespace korvu::wasm
