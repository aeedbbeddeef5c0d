#include <cstdio>

#include "commands.h"

namespace korvu::cli {

int pack(Args) {
  std::fputs("korvu-cli pack: not available yet\n", stderr);
  return 2;
}

}  // namespace korvu::cli
