#pragma once

#include "walk/path_buffer.h"
#include "walk/walk_services.h"

namespace mirt {

// Brings what the source directory holds into the destination directory:
// a directory the destination lacks is copied whole, one it has is walked
// into, a file that is missing or differs is copied. Both buffers hold on
// return what they held on entry.
void update_walk(PathBuffer& source, PathBuffer& destination, WalkServices& services);

}  // namespace mirt
