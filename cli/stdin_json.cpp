/*
 * Reads all of standard input as one JSON object, or reports on standard error and returns
 * nullopt.
 */
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "commands.h"

namespace korvu::cli {

std::optional<nlohmann::json> readStdinObject(std::string_view command) {
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  // With exceptions off, malformed or empty input comes back as a discarded value.
  nlohmann::json args = nlohmann::json::parse(input, nullptr, false);
  if (args.is_discarded() || !args.is_object()) {
    std::fprintf(stderr, "korvu-cli %.*s: standard input is not a JSON object\n", int(command.size()), command.data());
    return std::nullopt;
  }
  return args;
}

}  // namespace korvu::cli
