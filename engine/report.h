#pragma once
// What a run did and what failed of it. The run goes on after each failure
// but one that leaves it nothing more to do (a medium gone away), and each
// is written to standard error with its path and reason and counted,
// so that a run that did not do everything never ends with the status of
// one that did. At the end the run says in one line what it copied, kept
// because it was newer, removed and failed, and how long it took.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace mirt {

// What a run's closing line counts.
struct RunCounts {
  std::uint64_t files = 0;  // copied, with the bytes they hold
  std::uint64_t bytes = 0;
  std::uint64_t kept_newer = 0;
  std::uint64_t removed = 0;  // entries that went, each one inside a removed tree counted
  int failures = 0;
  std::uint64_t links_not_kept = 0;
  std::uint64_t in_versions = 0;  // removed or replaced, moved into the versions folder
};

class Report {
 public:
  // The line a failure ends the run with (one whose medium went away), or
  // empty; asked of each failure once the run's roots are known.
  using RunEnder = std::function<std::string(std::string_view failure)>;
  void end_run_on(RunEnder ender) { ender_ = std::move(ender); }
  // After a failure that ended the run nothing more is done: later failures
  // are neither said nor counted, as they only repeat it.
  bool ended() const { return ended_; }

  void failure(std::string_view message);
  int failures() const { return counts_.failures; }
  // Files (links and special files too) made in the destination, and the data they hold.
  void copied(std::uint64_t files, std::uint64_t bytes);
  // Entries that went: the one a removal line names and, for a directory,
  // what went of all it held, also when the removal failed part way.
  void removed(std::uint64_t entries) { counts_.removed += entries; }
  // A file a copy replaced, moved into the versions folder first.
  void kept_replaced() { ++counts_.in_versions; }
  // Entries that went into the versions folder instead of away.
  void kept(std::uint64_t entries) {
    counts_.removed += entries;
    counts_.in_versions += entries;
  }
  // A backup file the newer-files rule left in place because it is newer
  // than its source: named on standard output ("kept newer: PATH") and
  // counted. The rule working is no failure, but the user must learn that
  // the backup holds another version than the source.
  void kept_newer(std::string_view destination);
  // A source link left out of a backup whose medium holds no links (FAT32,
  // exFAT): named on standard output ("not kept: SOURCE (a link; ROOT keeps
  // no links)") and counted, and no failure, as no run could do better.
  void link_not_kept(std::string_view source, std::string_view destination_root);
  // A destination entry absent from a source whose medium could never hold
  // it (a link, a name it refuses): left as it is, counted, no failure.
  // `keeps` says what that medium keeps ("no links").
  void left_unheld(std::string_view keeps);
  // "note: SOURCE keeps no links; left N such entries of DESTINATION as they
  // are", with its line end, for the entries left so; empty when none was.
  std::string unheld_note(std::string_view source, std::string_view destination) const;
  // Writes the failure count line when anything failed.
  void failure_summary() const;
  // The failure count line, then the run's own line.
  void summary() const;

 private:
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start_ = Clock::now();
  RunCounts counts_;
  std::uint64_t unheld_ = 0;
  std::string unheld_keeps_;
  RunEnder ender_;
  bool ended_ = false;
};

// "mirt: copied 12 files (3456 bytes), removed 3 entries, 0 failed, in 1.2 s",
// plain decimal numbers, the time in tenths of a second, with its line end.
// Files kept newer, when there are any, follow the copies: "copied 0 files
// (0 bytes), kept 3 files newer than their source, removed ...", and links
// not kept after them: "..., 2 links not kept, removed ...". Removed and
// replaced entries that went into the versions folder follow the removals:
// "removed 3 entries, 5 kept in .mirt-versions, 0 failed, ...".
std::string run_line(const RunCounts& counts, std::chrono::milliseconds took);

}  // namespace mirt
