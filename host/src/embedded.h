// The interface files built into the program, Brotli-compressed.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvu {

struct EmbeddedFile {
  const char* path;  // "/index.html", "/assets/korvu-icon.png", ...
  const char* contentType;
  size_t size;                // decompressed size
  const unsigned char* data;  // Brotli stream
  size_t packedSize;
};

std::span<const EmbeddedFile> embeddedFiles();

// The file at `path` ("/" means "/index.html"), or nothing.
const EmbeddedFile* findEmbedded(std::string_view path);

// The file's bytes, decompressed; nothing if the stream is damaged.
std::optional<std::string> unpackEmbedded(const EmbeddedFile& file);

}  // namespace korvu
