/*
 * Counts what a run did and writes its failures, notes and closing line. Failures go to standard
 * error, with an ender asked whether each one ends the run, while copies, removals and kept
 * entries only add to the counts. summary() writes the failure count line and then run_line's
 * text, timed from when the Report was made.
 */
#include "report.h"

#include "platform/console.h"
#include "versions/run_folder.h"

namespace mirt {

void Report::failure(std::string_view message) {
  if (ended_) return;
  ++counts_.failures;
  // The count rises before the ender is asked, so the failure that ends the run is still counted;
  // a non-empty answer is written as given, in place of the failure's own line and with no line
  // end added.
  const std::string ending = ender_ ? ender_(message) : std::string();
  ended_ = !ending.empty();
  if (ended_) return write_stderr(ending);
  std::string line(message);
  line += '\n';
  write_stderr(line);
}

void Report::copied(std::uint64_t files, std::uint64_t bytes) {
  counts_.files += files;
  counts_.bytes += bytes;
}

void Report::kept_newer(std::string_view destination) {
  ++counts_.kept_newer;
  std::string line("kept newer: ");
  line += destination;
  line += '\n';
  write_stdout(line);
}

void Report::link_not_kept(std::string_view source, std::string_view destination_root) {
  ++counts_.links_not_kept;
  std::string line("not kept: ");
  line += source;
  line += " (a link; ";
  line += destination_root;
  line += " keeps no links)\n";
  write_stdout(line);
}

void Report::left_unheld(std::string_view keeps) {
  // Only the first call's wording is kept for the note; each call adds one to the count.
  if (unheld_++ == 0) unheld_keeps_ = keeps;
}

std::string Report::unheld_note(std::string_view source, std::string_view destination) const {
  if (unheld_ == 0) return {};
  return "note: " + std::string(source) + " keeps " + unheld_keeps_ + "; left " + std::to_string(unheld_) +
         " such entries of " + std::string(destination) + " as they are\n";
}

void Report::failure_summary() const {
  if (counts_.failures == 0) return;
  write_stderr("mirt: " + std::to_string(counts_.failures) +
               (counts_.failures == 1 ? " operation failed\n" : " operations failed\n"));
}

void Report::summary() const {
  failure_summary();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
  write_stderr(run_line(counts_, took));
}

std::string run_line(const RunCounts& counts, std::chrono::milliseconds took) {
  // Rounds to the nearest tenth: 1234 ms gives (1234 + 50) / 100 = 12, written 1.2 s; 49 ms gives
  // 0 and 50 ms gives 1.
  const auto tenths = static_cast<std::uint64_t>((took.count() + 50) / 100);
  std::string line = "mirt: copied " + std::to_string(counts.files) + " files (" + std::to_string(counts.bytes) +
                     " bytes), ";
  // The kept-newer, link and versions parts appear only when their counts are nonzero.
  if (counts.kept_newer == 1)
    line += "kept 1 file newer than its source, ";
  else if (counts.kept_newer > 1)
    line += "kept " + std::to_string(counts.kept_newer) + " files newer than their source, ";
  if (counts.links_not_kept > 0)
    line += std::to_string(counts.links_not_kept) + (counts.links_not_kept == 1 ? " link" : " links") + " not kept, ";
  line += "removed " + std::to_string(counts.removed) + " entries, ";
  if (counts.in_versions > 0)
    line += std::to_string(counts.in_versions) + " kept in " + std::string(kVersionsFolder) + ", ";
  return line + std::to_string(counts.failures) +
         " failed, in " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s\n";
}

}  // namespace mirt
