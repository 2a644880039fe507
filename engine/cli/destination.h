#pragma once

#include <string>
#include <string_view>

namespace mirt {

class FileSystem;

// Creates the destination path and its missing parents: every prefix that
// ends before a separator, then the whole text. The attempts' results are not
// looked at, so a drive name or an existing directory costs nothing; only
// when the destination is not a directory afterwards is the cause returned,
// as "call(path): reason" for the first directory that could not be made.
std::string create_destination(std::string_view to_dir, FileSystem& fs);

}  // namespace mirt
