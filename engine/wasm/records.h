// JSON forms the export layer shares between translation units that cannot
// include each other's engine headers together.
#pragma once

#include "abi.h"
#include "profile.h"

namespace korvu::wasm {

// A profile summary through the engine's own JSON form (layout_json.h).
Json profileRecord(const ProfileSummary& p);

}  // namespace korvu::wasm
