#pragma once

#include "walk/path_buffer.h"
#include "walk/walk_services.h"

namespace mirt {

// Removes from the destination directory what the source lacks (a directory
// also where the source has a file of its name), writing an
// "rm dir" or "rm file" line before each removal. An entry whose source
// counterpart cannot be looked up is kept and reported: only a lookup that
// finds nothing removes anything. Both buffers hold on return what they held
// on entry.
void prune_walk(PathBuffer& destination, PathBuffer& source, WalkServices& services);

}  // namespace mirt
