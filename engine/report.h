#pragma once
// What a run did and what failed of it. The run goes on after each failure,
// but it is written to standard error with its path and reason and counted,
// so that a run that did not do everything never ends with the status of
// one that did. At the end the run says in one line what it copied, removed
// and failed, and how long it took.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

class Report {
 public:
  void failure(std::string_view message);
  int failures() const { return failures_; }
  // Files (links and special files too) made in the destination, and the data they hold.
  void copied(std::uint64_t files, std::uint64_t bytes);
  // One entry named by a removal line; a directory counts once, with all it held.
  void removed() { ++removed_; }
  // Writes the failure count line when anything failed.
  void failure_summary() const;
  // The failure count line, then the run's own line.
  void summary() const;

 private:
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start_ = Clock::now();
  int failures_ = 0;
  std::uint64_t copied_files_ = 0;
  std::uint64_t copied_bytes_ = 0;
  std::uint64_t removed_ = 0;
};

// "mirt: copied 12 files (3456 bytes), removed 3 entries, 0 failed, in 1.2 s",
// plain decimal numbers, the time in tenths of a second, with its line end.
std::string run_line(std::uint64_t files, std::uint64_t bytes, std::uint64_t removed, int failures,
                     std::chrono::milliseconds took);

}  // namespace mirt
