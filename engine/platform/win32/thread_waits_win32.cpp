#include "platform/thread_waits.h"

namespace mirt {

// Windows keeps no cheap count of a thread's own waits: the time of the
// walk's calls decides alone.
std::optional<std::uint64_t> waits_of_this_thread() { return std::nullopt; }

}  // namespace mirt
