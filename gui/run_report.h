#pragma once
// What the window tells about a run: the engine's preview summary, read
// before the run to decide whether to ask first, and the log as it grows,
// read for the progress bar and for the status line at the end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirtgui {

// The numbers of "preview: copy N files (B bytes), remove R of T entries,
// overwrite W newer files".
struct PreviewSummary {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t removed = 0;
  std::uint64_t held = 0;
  std::uint64_t overwritten_newer = 0;
  bool operator==(const PreviewSummary&) const = default;
};

// The summary from the last non-empty line of a preview's output, which
// must have exactly that form; std::nullopt otherwise.
std::optional<PreviewSummary> parse_preview_summary(std::string_view output);

// A run that would replace newer files, or remove more than half of what
// the destination holds, is asked about first.
bool needs_confirmation(const PreviewSummary& summary);

// "This run would delete 1,204 of 1,530 items and overwrite 37 newer files
// in D:\work. Continue?"
std::string confirmation_text(const PreviewSummary& summary, const std::string& destination);

// 1204 -> "1,204".
std::string with_thousands(std::uint64_t n);

// The log of a run, fed as it grows: copies are its "SRC -> DST" lines,
// removals its "rm dir:" and "rm file:" lines; the engine's failure count
// and the script's "mirt exit status N" line are picked up on the way.
class LogReader {
 public:
  void feed(std::string_view bytes);
  // The log was truncated or replaced: start again.
  void reset() { *this = LogReader(); }
  std::uint64_t copied() const { return copied_; }
  std::uint64_t removed() const { return removed_; }
  std::uint64_t failures() const { return failures_; }
  std::optional<int> exit_status() const { return exit_status_; }

 private:
  void line(std::string_view text);
  std::string partial_;  // the last line, not yet ended
  std::uint64_t copied_ = 0;
  std::uint64_t removed_ = 0;
  std::uint64_t failures_ = 0;
  std::optional<int> exit_status_;
};

// "Copying: 120 of 1,204 files".
std::string progress_text(std::uint64_t copied, std::uint64_t total);

// How the run ended, for the status line; `clock` is the local time as
// "14:02". The log's last line gives the exit status.
std::string outcome_text(const LogReader& log, const std::string& clock);

}  // namespace mirtgui
