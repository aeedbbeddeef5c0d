// collate.h in the WebAssembly build: the page's Intl.Collator ("en",
// numeric) and String.prototype.toLowerCase, through imports.
#include <cstdlib>

#include "collate.h"
#include "imports.h"

namespace korvu {

int collateCompare(std::string_view a, std::string_view b, Strength strength) {
  const int32_t r = korvu_collate(strength == Strength::Base ? 1 : 3, a.data(), static_cast<uint32_t>(a.size()),
                                  b.data(), static_cast<uint32_t>(b.size()));
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

std::string lowerCase(std::string_view utf8) {
  char* out = nullptr;
  const uint32_t n = korvu_textmap(3, utf8.data(), static_cast<uint32_t>(utf8.size()), &out);
  std::string s(out, n);
  std::free(out);
  return s;
}

}  // namespace korvu
