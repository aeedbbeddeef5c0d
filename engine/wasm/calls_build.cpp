// build(designs, options): the sheet build. The arguments are read by the
// engine's one reader of the build's JSON form (job_json.h), so a wrong type
// is refused with the same words as in korvu-cli. Design and filler bytes
// arrive by address and are copied into the engine's inputs (the page's
// copies are freed at once); each written sheet streams out through
// korvu_emit as it is compressed, so the module holds at most one batch of
// raw lines and one piece of compressed output at a time. The reply names
// each sheet's bytes as {"$s": stream}; the page joins the streamed pieces.
#include <memory>

#include "abi.h"
#include "build.h"
#include "imports.h"
#include "job_json.h"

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

// An entry's "bytes": a byte array the page passed, or none when absent or null.
JobBytes pageBytes(Call& c) {
  return [&c](const Json& entry, const std::string& what) -> Result<std::optional<std::vector<uint8_t>>> {
    if (!has(entry, "bytes")) return std::optional<std::vector<uint8_t>>();
    const Json& ref = entry["bytes"];
    if (!c.hasBytes(ref)) return fail("bytes of " + what + " must be a byte array");
    std::span<const uint8_t> b = c.bytes(ref);
    std::vector<uint8_t> out(b.begin(), b.end());
    c.release(ref);
    return std::optional<std::vector<uint8_t>>(std::move(out));
  };
}

Result<Json> build(Call& c) {
  const JobBytes bytes = pageBytes(c);
  auto designs = designInputsFromJson(c.arg(0), bytes);
  auto options = buildOptionsFromJson(c.arg(1), bytes);
  if (!designs || !options) {
    const std::string& a = designs.error();
    const std::string& b = options.error();
    return Failure{a.empty() ? b : b.empty() ? a : a + "\n" + b};
  }
  BuildOptions& o = *options;
  o.threads = 1;
  o.onStep = [](const std::string& t) { korvu_step(t.data(), static_cast<uint32_t>(t.size())); };
  std::vector<std::unique_ptr<PageSink>> sinks;
  o.sheetSink = [&sinks](size_t index, size_t) -> ByteSink* {
    while (sinks.size() <= index) sinks.push_back(std::make_unique<PageSink>(static_cast<uint32_t>(sinks.size())));
    return sinks[index].get();
  };

  auto r = gangBuild_(*designs, o);
  if (!r) return Failure{r.error()};
  return buildResultJson(*r, [&c](size_t i, const WrittenSheet& s) {
    return Json{{"blob", s.blob.empty() ? Json{{"$s", i}} : c.give(s.blob)}};
  });
}

constexpr Entry kCalls[] = {
    {"build", build},
};

}  // namespace

std::span<const Entry> buildCalls() { return kCalls; }

}  // namespace korvu::wasm
