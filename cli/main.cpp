/*
 * Looks the first argument up in a fixed table and exits with the status its handler returns; a
 * missing or unknown name prints the table's usage lines and gives 2.
 */
#include <cstdio>
#include <string_view>
#include <vector>

#include "commands.h"

namespace {

struct Command {
  std::string_view name;
  int (*run)(korvu::cli::Args);
  std::string_view usage;
};

constexpr Command kCommands[] = {
    {"decode", korvu::cli::decode, "decode FILE.png [--rgba OUT.raw]"},
    {"inspect", korvu::cli::inspect, "inspect FILE.png [--thumb OUT.png]"},
    {"pack", korvu::cli::pack, "pack < {\"sizes\",\"width\",\"gap\",\"turn\"}"},
    {"arrange", korvu::cli::arrange, "arrange < {\"pieces\",\"width\",\"gap\",\"mode\",...}"},
    {"build", korvu::cli::build, "build JOB.json OUTDIR"},
};

int usage() {
  std::fputs("usage: korvu-cli COMMAND ...\n", stderr);
  // A string_view need not end in a null, so the precision bounds the print.
  for (const auto& c : kCommands) std::fprintf(stderr, "  korvu-cli %.*s\n", int(c.usage.size()), c.usage.data());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view name = argv[1];
  // The views point into argv, which outlives the call. With argc 2 the range is empty, so the
  // handler gets no arguments.
  std::vector<std::string_view> rest(argv + 2, argv + argc);
  for (const auto& c : kCommands)
    if (c.name == name) return c.run(rest);
  return usage();
}
