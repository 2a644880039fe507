#pragma once
// How many times the calling thread has stopped to wait for something (a
// disk, a network, a lock), as against being preempted by other programs. On
// a busy machine a call's time alone cannot tell a slow device from a walk
// that was not running; its waits can. Empty where the platform keeps no
// such count.

#include <cstdint>
#include <optional>

namespace mirt {

std::optional<std::uint64_t> waits_of_this_thread();

}  // namespace mirt
