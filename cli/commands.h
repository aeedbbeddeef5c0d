// Subcommands of korvu-cli. Each takes the arguments after its own name and
// returns the process exit status; failures go to standard error.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>

namespace korvu::cli {

using Args = std::span<const std::string_view>;

int decode(Args args);   // decode FILE.png [--rgba OUT.raw]
int inspect(Args args);  // inspect FILE.png [--thumb OUT.png]
int pack(Args args);     // pack < JSON
int arrange(Args args);  // arrange < JSON
int build(Args args);    // build JOB.json OUTDIR

// The JSON object on standard input; on anything else says so on standard
// error (naming the subcommand) and gives nothing.
std::optional<nlohmann::json> readStdinObject(std::string_view command);

}  // namespace korvu::cli
