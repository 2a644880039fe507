#pragma once

#include <string>

#include "platform/run_roots.h"

namespace mirt {

class RootPaths;

// Trees that contain one another cannot be mirrored: the copies would feed
// themselves and the prune walk would delete the source from under itself.
// Judged by identity, so that a second name for a directory (a bind mount,
// a junction, a drive letter) does not slip past, and asked before to_dir is
// created, so that a refused run leaves nothing behind. The refusal's text;
// empty when the trees lie apart.
std::string overlap_refusal(const RunRoots& roots, RootPaths& paths);

}  // namespace mirt
