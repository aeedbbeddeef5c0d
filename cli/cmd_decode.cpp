#include <cstdio>

#include "commands.h"

namespace korvu::cli {

int decode(Args) {
  std::fputs("korvu-cli decode: not available yet\n", stderr);
  return 2;
}

}  // namespace korvu::cli
