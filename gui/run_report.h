#pragma once
// What the window tells about a run: the engine's preview summary, read
// before the run to decide whether to ask first, and the log as it grows,
// read for the progress bar and for the status line at the end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The question before a run. `careful`: the run is a restore of the last
// backup, or the first run of its pair into a destination that holds
// entries, and is asked about whenever it would remove anything or replace
// a newer file. Otherwise a run is asked about when it would replace newer
// files or remove more than half of what the destination holds.
bool needs_confirmation(const PreviewSummary& summary, bool careful);

// "This run would remove 2 entries and overwrite 37 newer files in D:\work.
// With what the removed folders hold, 1,204 of its 1,530 entries go.
// Continue?" `removed_entries` counts the removal lines, as the status line
// after the run counts them; the second sentence only when removed folders
// hold entries. Where the run keeps what it removes or replaces, a sentence
// before the question says for how long and where: "What it removes or
// overwrites is kept for 30 days in D:\work\.mirt-versions."
std::string confirmation_text(const PreviewSummary& summary, std::uint64_t removed_entries,
                              const std::string& destination, bool keep_removed);

// 1204 -> "1,204".
std::string with_thousands(std::uint64_t n);

// The log of a run, fed as it grows: copies are its "SRC -> DST" lines,
// removals its "rm dir:" and "rm file:" lines; the engine's failure count,
// the entries its closing line says it removed and the script's "mirt exit
// status N" line are picked up on the way. Fed
// a preview's output with `kept_lines`, it also keeps up to that many of
// its removal lines and of its copy lines, for the question before a run.
// What it keeps is in the window's code page (log_text.h).
class LogReader {
 public:
  explicit LogReader(std::size_t kept_lines = 0) : kept_lines_(kept_lines) {}
  void feed(std::string_view bytes);
  // The log was truncated or replaced: start again.
  void reset() { *this = LogReader(kept_lines_); }
  std::uint64_t copied() const { return copied_; }
  std::uint64_t removed() const { return removed_; }
  // Every entry that went, a removed folder with what it held, as the
  // engine's closing line counts them; a log without that line (a script
  // that keeps only standard output) counts its removal lines instead.
  std::uint64_t entries_removed() const { return entries_removed_.value_or(removed_); }
  std::uint64_t failures() const { return failures_; }
  std::optional<int> exit_status() const { return exit_status_; }
  // "another run (process N) is working in D" when the engine refused to
  // run beside it; empty otherwise.
  const std::string& other_run() const { return other_run_; }
  // The kept lines: what would be removed first, then what would be
  // copied, and a line that counts what was not kept.
  std::vector<std::string> listed() const;

 private:
  void line(std::string_view text);
  // A kept line's text in the window's code page.
  std::string shown(std::string_view text) const;
  std::size_t kept_lines_;
  bool first_line_ = true;
  bool utf8_ = false;    // the log starts with the UTF-8 mark
  std::string partial_;  // the last line, not yet ended
  std::uint64_t copied_ = 0;
  std::uint64_t removed_ = 0;
  std::uint64_t failures_ = 0;
  std::optional<std::uint64_t> entries_removed_;
  std::optional<int> exit_status_;
  std::string other_run_;
  std::vector<std::string> removal_lines_;
  std::vector<std::string> copy_lines_;
};

// "Copying: 120 of 1,204 files".
std::string progress_text(std::uint64_t copied, std::uint64_t total);

// How the run ended, for the status line, with the entries removed counted
// as the preview and the engine's closing line count them ("Finished 14:02:
// 1,204 files copied, 117 entries removed"); `clock` is the
// local time as "14:02". The log's last line gives the exit status; a run
// refused because another was at work says so ("Not run: another run
// (process 4711) is working in D:\bak").
std::string outcome_text(const LogReader& log, const std::string& clock);

}  // namespace mirtgui
