#pragma once

#include "platform/file_system.h"
#include "walk/path_buffer.h"

namespace mirt {

// True when the tree under `dir` holds something a whole-tree copy by a
// copier that follows links would get wrong: a link, or an entry the
// listing refuses or leaves out (xcopy would follow, merge or fail on it),
// a directory that cannot be listed, a path too long to scan, or one longer
// than `longest` characters (0: no such limit), the directory itself
// included. Such a tree is walked instead, which reports each of these.
// Nothing is reported here. The buffer holds on return what it held on entry.
bool needs_walk(PathBuffer& dir, FileSystem& fs, std::size_t longest);

}  // namespace mirt
