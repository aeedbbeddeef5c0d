// libFuzzer target for the JSON doors of the layouts, fillers and checks:
// any JSON the interface could send must give an answer, never crash, hang
// on an absurd size or overflow. Pieces and fillers are few and small enough
// that one input stays fast.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "layout_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const korvu::json args = korvu::json::parse(data, data + size, nullptr, false);
  if (args.is_discarded()) return 0;
  // Bound the work: a limit on filler copies and on the number of pieces.
  if (args.is_object()) {
    if (args.contains("pieces") && args["pieces"].is_array() && args["pieces"].size() > 64) return 0;
    if (args.contains("free") && args["free"].is_array() && args["free"].size() > 64) return 0;
  }
  korvu::json bounded = args;
  if (bounded.is_object()) {
    bounded["fillerMax"] = 8;
    bounded["options"] = {{"max", 8}, {"width", 1000}};
  }
  korvu::packJson(args);
  korvu::arrangeJson(bounded);
  korvu::layoutJson(args);
  korvu::layoutRowsJson(args);
  korvu::fillGapsJson(bounded);
  korvu::freeAroundJson(args);
  korvu::fillerBandHintJson(args);
  korvu::profileProblemsJson(args);
  korvu::dpiProblemJson(args);
  korvu::mixProblemJson(args);
  korvu::filmStatsJson(args);
  korvu::savingsCaptionJson(args);
  return 0;
}
