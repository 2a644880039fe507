#pragma once
// A destination entry removed on the walks' behalf: announced with its
// "rm dir" or "rm file" line before it is tried, removed through the file
// services' guarded path, and any failure reported.

#include "walk/path_buffer.h"
#include "walk/walk_services.h"

namespace mirt {

// True when the entry is gone.
bool remove_from_backup(const PathBuffer& destination, bool is_directory, WalkServices& services);

}  // namespace mirt
