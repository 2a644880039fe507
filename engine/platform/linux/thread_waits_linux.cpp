#include "platform/thread_waits.h"

#include <sys/resource.h>

namespace mirt {

// Voluntary context switches: the thread blocked. Preemptions are counted
// apart, as involuntary ones.
std::optional<std::uint64_t> waits_of_this_thread() {
  struct rusage usage;
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(usage.ru_nvcsw);
}

}  // namespace mirt
