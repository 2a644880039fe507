#pragma once
// What the walks ask about each entry, said once: the walks ask it, and the
// look-ahead fetches the same answers ahead of them, so that a change here
// changes both and the look-ahead never asks what the walk would not.

#include <string_view>

#include "platform/file_system.h"
#include "walk/path_buffer.h"

namespace mirt {

// Whether a listed entry is walked: "." and ".." are not, and one whose path
// would not fit either buffer is refused (both buffers are left as they
// were). A walked entry's name is pushed onto both buffers.
enum class EntryStep { walked, skipped, too_long };
EntryStep step_into(std::string_view name, PathBuffer& listed, PathBuffer& other);

// Whether a listed entry bears a name a volume gives a folder of its own.
// Such an entry is the volume's only where its directory is a volume's root
// (walk/volume_folders.h), which is asked of it before anything else: the
// look-ahead fetches nothing for it.
bool volume_folder_name(std::string_view name, VolumeNaming naming);

// What the update walk asks of the destination about a source entry: the
// kind of what stands there, for a directory, or whether a file is the same.
enum class UpdateQuestion { destination_kind, same_file };
inline UpdateQuestion update_question(const DirEntry& entry) {
  return entry.is_directory ? UpdateQuestion::destination_kind : UpdateQuestion::same_file;
}

}  // namespace mirt
