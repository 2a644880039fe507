#pragma once

#include "platform/file_system.h"
#include "walk/path_buffer.h"
#include "walk/walk_services.h"

namespace mirt {

// Each walk here returns with every copy it asked for in place (or, where
// its sync failed, discarded) and its lines said: what follows, the prune
// above all, judges the backup as the copies left it.

// Brings what the held source directory holds into the destination
// directory: a directory the destination lacks is copied whole, one it has is
// walked into, a file that is missing or differs is copied. An entry of
// another kind in the destination (a file where the source has a directory,
// a directory where it has a file, link or special file) is removed first,
// with its "rm" line, so that one run brings the source's entry across. The source buffer
// holds the held directory's path; both buffers hold on return what they held
// on entry.
void update_walk(HeldDirectory& source_dir, PathBuffer& source, PathBuffer& destination, WalkServices& services);

// Brings across what the held source directory holds and the destination
// directory lacks, and files that differ, as the update walk would; an entry
// of another kind there is left as the walk that judged it left it, and no
// directory is entered; under the first backup's rule only a newer source
// file replaces one there. For a directory that changed after the walk that
// copied it listed it.
void refresh_directory(HeldDirectory& source_dir, PathBuffer& source, PathBuffer& destination,
                       WalkServices& services);

// The first backup: one whole-tree copy of newer files, unless the copier
// follows links and either tree holds something it would get wrong. Then
// the trees are walked instead, each subtree free of such things still
// going in one newer-files copy, and the files on the way compared as the
// update walk compares them.
void first_backup_walk(HeldDirectory& source_dir, PathBuffer& source, PathBuffer& destination,
                       WalkServices& services);

}  // namespace mirt
