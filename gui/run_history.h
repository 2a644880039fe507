#pragma once
// What the window knows of a run from the pair it last backed up: a run of
// the same two folders swapped restores that backup, and a pair it has not
// backed up last may aim at a folder that holds other things. Both can undo
// work the user meant to keep, so they are asked about whenever they would
// remove anything or replace a newer file.

#include <cstdint>
#include <string>

#include "settings.h"

namespace mirtgui {

// True when both texts name the same folder as Windows reads them: letter
// case aside, and trailing backslashes aside except the one of a root
// ("D:\").
bool same_folder(const std::string& a, const std::string& b);

// The run's two folders are those of `last_backup`, swapped.
bool is_restore_of(const DirectoryPair& run, const DirectoryPair& last_backup);

// The run is a restore of `last_backup`, or a pair other than it into a
// destination that holds `destination_entries` > 0.
bool asks_before_any_loss(const DirectoryPair& run, const DirectoryPair& last_backup,
                          std::uint64_t destination_entries);

}  // namespace mirtgui
