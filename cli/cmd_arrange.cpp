#include <cstdio>

#include "commands.h"

namespace korvu::cli {

int arrange(Args) {
  std::fputs("korvu-cli arrange: not available yet\n", stderr);
  return 2;
}

}  // namespace korvu::cli
