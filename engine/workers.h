#pragma once
// How many worker threads a run uses beside the walk (the look-ahead's and
// the copier's) is the engine's own choice. Tests fix it with MIRT_WORKERS,
// where 0 keeps all the work on the walk's thread, to show that the run
// writes and does the same whatever the number.

#include <optional>

namespace mirt {

// The number MIRT_WORKERS fixes, when it holds one.
std::optional<int> fixed_workers();

}  // namespace mirt
