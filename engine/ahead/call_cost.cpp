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

void CallCost::pause() {
  const std::optional<std::uint64_t> now = wait_count_();
  if (now && waits_before_) waits_carried_ += *now - *waits_before_;
}

void CallCost::resume() { waits_before_ = wait_count_(); }

void CallCost::reset() {
  waits_ = false;
  begin_window(wait_count_());
}

void CallCost::judge() {
  // A window of one call, such as a whole directory fetched at once, has
  // nothing to leave out.
  const Duration counted = calls_ > 1 ? total_ - slowest_ : total_;
  const bool slow = counted / entries_ > slow_entry_;
  const std::optional<std::uint64_t> waits_after = wait_count_();
  const bool stopped =
      !waits_before_ || !waits_after || waits_carried_ + (*waits_after - *waits_before_) >= kWaitsInAWindow;
  if (slow && stopped) waits_ = true;
  begin_window(waits_after);
}

void CallCost::begin_window(std::optional<std::uint64_t> waits) {
  total_ = slowest_ = Duration{};
  entries_ = 0;
  calls_ = 0;
  waits_before_ = waits;
  waits_carried_ = 0;
}

}  // namespace mirt
