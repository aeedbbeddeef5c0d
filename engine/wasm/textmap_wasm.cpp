// textmap.h in the WebAssembly build: String.prototype.normalize("NFD") and
// toUpperCase in the page (both locale-independent), through imports.
#include <cstdlib>

#include "imports.h"
#include "textmap.h"

namespace korvu {
namespace {

std::string mapText(int32_t kind, std::string_view utf8) {
  char* out = nullptr;
  const uint32_t n = korvu_textmap(kind, utf8.data(), static_cast<uint32_t>(utf8.size()), &out);
  std::string s(out, n);
  std::free(out);
  return s;
}

}  // namespace

std::optional<std::string> textDecompose(std::string_view utf8) { return mapText(1, utf8); }

std::string textUpper(std::string_view utf8) { return mapText(2, utf8); }

}  // namespace korvu
