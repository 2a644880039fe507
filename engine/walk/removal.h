#pragma once
// A destination entry removed on the walks' behalf: announced with its
// "rm dir" or "rm file" line before it is tried, removed through the file
// services' guarded path, and any failure reported.

#include "walk/path_buffer.h"
#include "walk/walk_services.h"

namespace mirt {

// True when the entry is gone. The report counts what went: every entry of
// a removed tree, and of one removed only in part what did go.
// The line is written out before the removal is tried, so the log of a run
// killed on the way lists every entry it removed.
bool remove_from_backup(const PathBuffer& destination, bool is_directory, WalkServices& services);

// A temporary file an interrupted run left: the engine's own, so no removal
// of the backup's, neither announced nor counted. A failure is reported.
void remove_leftover(const PathBuffer& destination, WalkServices& services);

}  // namespace mirt
