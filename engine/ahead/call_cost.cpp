#include "ahead/call_cost.h"

#include <algorithm>

namespace mirt {

void CallCost::add(Duration took, std::size_t entries) {
  ++calls_;
  total_ += took;
  slowest_ = std::max(slowest_, took);
  entries_ += entries;
  if (entries_ >= window_) judge();
}

void CallCost::settle() {
  if (entries_ > 0) judge();
}

void CallCost::judge() {
  // A window of one call, such as a whole directory fetched at once, has
  // nothing to leave out.
  const Duration counted = calls_ > 1 ? total_ - slowest_ : total_;
  const bool slow = counted / entries_ > slow_entry_;
  const std::optional<std::uint64_t> waits_after = wait_count_();
  const bool stopped = !waits_before_ || !waits_after || *waits_after - *waits_before_ >= kWaitsInAWindow;
  if (slow && stopped) waits_ = true;
  total_ = slowest_ = Duration{};
  entries_ = 0;
  calls_ = 0;
  waits_before_ = waits_after;
}

}  // namespace mirt
