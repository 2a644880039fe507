#pragma once

#include <string_view>

namespace mirt {

class FileSystem;

// Creates the destination path and its missing parents: every prefix that
// ends before a separator, then the whole text. Results are not looked at, so
// a drive name or an existing directory costs nothing; whether the
// destination is usable shows when the walks list it.
void create_destination(std::string_view to_dir, FileSystem& fs);

}  // namespace mirt
