// The JSON form of a sheet build: design inputs, filler inputs and build
// options in, the build result out. korvu-cli, engine.wasm and the host read
// and write the build only through these, so a job means the same everywhere
// and a malformed one gets the same words everywhere.
//
// Reading checks types only; what the values mean (a negative margin, too
// many copies, an unknown layout) is the build's to judge. Nothing here
// throws, so the WebAssembly build (compiled without exceptions) can use it.
//
// Types, per field (absent and null always mean "use the default"):
//   numbers   a finite JSON number        else "<field> must be a number"
//   flags     true or false               else "<field> must be true or false"
//   texts     a JSON string               else "<field> must be text"
//   qty       a whole number, 0 or more   else "qty of design <n> must be a whole number, 0 or more"
//   trim      only false turns trimming off; any other value leaves it on
//   turn      false means "upright", any other value "tight" (used without layout)
// Fields of a design or filler are named with the entry, counted from 1:
// "dpi of filler 2 must be a number". Every problem found is reported, one
// per line. Unknown fields are passed over.
//
// Forms:
//   design   {itemNumber, name, qty, dpi, customer, <bytes>}
//   filler   {id, name, dpi, customer, shop, <bytes>}
//   options  {widthIn, edgeIn, gapIn, trim, layout, turn, minDpi, maxLengthIn,
//             padToLength, stripDust, faint, fillGaps, fillers: [filler],
//             fillerMax, drawCuts, drawLabels, dropBytes}
//   job      {designs: [design], options, fillers: [filler]}   (korvu-cli, host)
// <bytes> is where the caller keeps the file: korvu-cli and the host read a
// "path", engine.wasm takes the byte array of a "bytes" reference.
//
// The result form: {dpi, depth, warnings, dustCleared, sheets: [{widthIn,
// lengthIn, widthPx, heightPx, fillerCount, pieces: [{itemNumber, x, y, w, h,
// turned, filler}], <where>}], sources: {itemNumber: {...}}, designs: [{itemNumber,
// w, h, dpi, scale, qty}]}, where <where> names the sheet's bytes as the
// caller holds them ("file" for korvu-cli, "blob" for engine.wasm).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "build.h"
#include "result.h"

namespace korvu {

// The file bytes of one design or filler entry. `what` names the entry in
// texts ("design 2"). A failure is a problem of the job; none means the entry
// came without bytes (a design then fails to decode; a filler is left out
// with a warning).
using JobBytes =
    std::function<Result<std::optional<std::vector<uint8_t>>>(const nlohmann::json& entry, const std::string& what)>;

Result<std::vector<DesignInput>> designInputsFromJson(const nlohmann::json& list, const JobBytes& bytes);
Result<std::vector<FillerInput>> fillerInputsFromJson(const nlohmann::json& list, const JobBytes& bytes);

// The options object; its "fillers" are read with `fillerBytes`. The caller
// sets what JSON cannot carry (onStep, sheetSink, threads).
Result<BuildOptions> buildOptionsFromJson(const nlohmann::json& options, const JobBytes& fillerBytes);

struct BuildJob {
  std::vector<DesignInput> designs;
  BuildOptions options;
};

// A whole job; its fillers may sit beside the options or inside them, not both.
Result<BuildJob> buildJobFromJson(const nlohmann::json& job, const JobBytes& designBytes, const JobBytes& fillerBytes);

// The fields that say where sheet `index`'s bytes are, merged into its record.
using SheetWhere = std::function<nlohmann::json(size_t index, const WrittenSheet& sheet)>;

nlohmann::json buildResultJson(const BuildResult& result, const SheetWhere& where);

}  // namespace korvu
