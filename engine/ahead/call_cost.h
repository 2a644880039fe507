#pragma once
// Whether the calls a walk makes itself wait on their device. A cached
// lookup costs a microsecond or two, and then workers asking ahead cost more
// in hand-overs than they save; one that goes to a disk or across a network
// costs ten and more, and then they pay. Judged over windows of answered
// entries: a window waited when its calls took long, leaving out its slowest
// one, and the thread stopped in it to wait (a disk read, a request to a
// file system's server) rather than only being preempted, as on a machine
// other programs keep busy.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mirt {

class CallCost {
 public:
  using Duration = std::chrono::steady_clock::duration;
  // The calling thread's count of its own waits, empty where the platform
  // keeps none (then the time alone decides).
  using WaitCount = std::function<std::optional<std::uint64_t>()>;

  // Made on the walk's thread, like every call after it.
  CallCost(std::chrono::microseconds slow_entry, WaitCount waits, std::size_t window = 64)
      : slow_entry_(slow_entry), wait_count_(std::move(waits)), window_(window), waits_before_(wait_count_()) {}

  // One call that took `took` and answered `entries` entries (0 for an
  // open, 1 for a lookup).
  void add(Duration took, std::size_t entries);

  // Decides on the calls added since the last window, however few, as on
  // the first directory of a walk.
  void settle();

  // True from the first window whose calls waited, until reset().
  bool waits() const { return waits_; }

  // The engine's own work (a copy, a sync, a removal) begins or ends on this
  // thread: the waits in between say nothing of the device, and no call is
  // added meanwhile. The window goes on across it.
  void pause();
  void resume();
  // Forgets the verdict and the window: the calls are judged afresh.
  void reset();

 private:
  // A window needs a few real waits: one may be a page fault or the log's pipe.
  static constexpr std::uint64_t kWaitsInAWindow = 2;
  void judge();
  void begin_window(std::optional<std::uint64_t> waits);

  const Duration slow_entry_;
  const WaitCount wait_count_;
  const std::size_t window_;
  Duration total_{};
  Duration slowest_{};
  std::size_t entries_ = 0;
  std::size_t calls_ = 0;
  std::optional<std::uint64_t> waits_before_;  // at the window's start, or where it last resumed
  std::uint64_t waits_carried_ = 0;            // in the window before it last paused
  bool waits_ = false;
};

// Runs `call`, adds what it took to `cost`, and returns its result.
template <typename Call>
auto timed(CallCost& cost, std::size_t entries, Call call) {
  const auto began = std::chrono::steady_clock::now();
  auto result = call();
  cost.add(std::chrono::steady_clock::now() - began, entries);
  return result;
}

}  // namespace mirt
