/*
 * Finds a built-in interface file by exact path and unpacks its Brotli data into a string of the
 * recorded size.
 */
#include "embedded.h"

#include <brotli/decode.h>

namespace korvu {

const EmbeddedFile* findEmbedded(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& f : embeddedFiles())
    if (path == f.path) return &f;
  return nullptr;
}

std::optional<std::string> unpackEmbedded(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  size_t outSize = out.size();
  const auto result =
      BrotliDecoderDecompress(file.packedSize, file.data, &outSize, reinterpret_cast<uint8_t*>(out.data()));
  // `outSize` goes in as the room available and comes back as the bytes written.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || outSize != file.size) return std::nullopt;
  return out;
}

}  // namespace korvu
