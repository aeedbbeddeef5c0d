// One placement as the sheet writer takes it. Kept apart from the writer so
// the code that turns layouts into placements needs no image types.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvu {

// Which source, its top-left corner inside the usable area (measured from the
// inside of the edge margin), a quarter turn to the left, and whether it is a
// gap filler.
struct SheetTake {
  size_t src = 0;
  int64_t x = 0;
  int64_t y = 0;
  bool turned = false;
  bool filler = false;
};

}  // namespace korvu
