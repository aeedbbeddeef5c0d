#include <cstdio>

#include "commands.h"

namespace korvu::cli {

int inspect(Args) {
  std::fputs("korvu-cli inspect: not available yet\n", stderr);
  return 2;
}

}  // namespace korvu::cli
