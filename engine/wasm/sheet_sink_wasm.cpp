// sheet_sink.h in the WebAssembly build: the serial compressor over the
// page's fflate deflater. There are no file descriptors here.
#include "sheet_sink.h"

namespace korvu {

std::unique_ptr<LineCompressor> makeLineCompressor(PieceSink sink, const CompressOptions& options) {
  return makeSerialCompressor(std::move(sink), options);
}

}  // namespace korvu
