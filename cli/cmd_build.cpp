#include <cstdio>

#include "commands.h"

namespace korvu::cli {

int build(Args) {
  std::fputs("korvu-cli build: not available yet\n", stderr);
  return 2;
}

}  // namespace korvu::cli
