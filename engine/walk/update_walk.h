#pragma once

#include "platform/file_system.h"
#include "walk/path_buffer.h"
#include "walk/walk_services.h"

namespace mirt {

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
// directory lacks, as the update walk would; what the destination holds, of
// whatever kind, is left to the walk that judged it. For a directory that
// changed after the update walk listed it.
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
