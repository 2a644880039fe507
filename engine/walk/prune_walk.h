#pragma once

#include "platform/file_system.h"
#include "walk/path_buffer.h"
#include "walk/walk_services.h"

namespace mirt {

// Removes from the destination directory what the held source directory
// lacks (a directory is kept only for a directory, a link only for a link),
// writing an "rm dir" or "rm file" line before each removal. Only a lookup
// that finds nothing, in a source directory that still stands at its path,
// removes anything: an entry whose source counterpart cannot be looked up is
// kept and reported, and once the source directory is found gone, renamed or
// replaced nothing more below it is removed in this run. The source buffer
// holds the held directory's path; both buffers hold on return what they held
// on entry.
void prune_walk(PathBuffer& destination, PathBuffer& source, HeldDirectory& source_dir, WalkServices& services);

}  // namespace mirt
