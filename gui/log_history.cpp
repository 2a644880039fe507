#include "log_history.h"

#include <algorithm>

#include "log_text.h"

namespace mirtgui {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string_view head_marker() { return kEntryHead; }

// Where the first entry at or after `from` starts: a head at a line start.
std::size_t next_entry(std::string_view history, std::size_t from) {
  for (std::size_t at = from; at < history.size(); ++at) {
    at = history.find(head_marker(), at);
    if (at == std::string_view::npos) return history.size();
    if (at == 0 || history[at - 1] == '\n') return at;
  }
  return history.size();
}

// The last line of `text` that is ended, without its end.
std::string_view last_ended_line(std::string_view text) {
  if (!text.ends_with('\n')) return {};
  text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  const std::size_t at = text.find_last_of('\n');
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

// `entry` cut to `limit` bytes: its head line and as much of its start and
// end as fits around a line that counts what was left out, each part cut
// at a line end.
std::string cut_entry(const std::string& entry, std::size_t limit) {
  const std::size_t head_end = entry.find('\n') + 1;
  const std::string gap_line = "==== " + std::to_string(entry.size()) + " bytes of this run's log, not all kept\r\n";
  const std::size_t room = limit - std::min(limit, head_end + gap_line.size());
  std::string_view body(entry);
  body.remove_prefix(head_end);
  // Half for the start, where the first copies are; the rest for the end,
  // with the engine's closing line and the outcome.
  std::string_view start = body.substr(0, room / 2);
  start = start.substr(0, start.find_last_of('\n') + 1);
  std::string_view end = body.substr(body.size() - (room - start.size()));
  end.remove_prefix(std::min(end.size(), end.find('\n') + 1));
  return entry.substr(0, head_end) + std::string(start) + gap_line + std::string(end);
}

}  // namespace

std::string history_entry(const std::string& when, const DirectoryPair& pair, std::string_view log,
                          const std::string& outcome) {
  std::string entry = std::string(kEntryHead) + when + ": " + pair.from + " -> " + pair.to + "\r\n";
  entry += log;
  if (!log.empty() && !log.ends_with('\n')) entry += kLineEnd;
  return entry + kEntryEnd + outcome + "\r\n";
}

std::string appended_history(std::string_view history, const std::string& entry, std::uint64_t limit) {
  // No longer than the entry, so it fits a size_t.
  if (entry.size() >= limit) return cut_entry(entry, static_cast<std::size_t>(limit));
  // Whatever comes before the first head is the cut end of an older entry.
  std::size_t keep = next_entry(history, 0);
  while (history.size() - keep + entry.size() > limit) keep = next_entry(history, keep + 1);
  std::string kept(history.substr(keep));
  if (!kept.empty() && !kept.ends_with('\n')) kept += kLineEnd;
  return kept + entry;
}

std::optional<std::string> last_run_text(std::string_view history) {
  std::size_t last = history.size();
  for (std::size_t at = next_entry(history, 0); at < history.size(); at = next_entry(history, at + 1)) last = at;
  if (last == history.size()) return std::nullopt;
  const std::string_view entry = history.substr(last);
  const std::string_view head = entry.substr(0, entry.find('\n'));
  const std::string_view end = last_ended_line(entry);
  const std::size_t when_end = head.find(": ");
  if (end.data() == entry.data() || !end.starts_with(kEntryEnd) || when_end == std::string_view::npos)
    return std::nullopt;
  // The date alone: the outcome of a finished run has its time.
  std::string_view date = head.substr(head_marker().size(), when_end - head_marker().size());
  date = date.substr(0, date.find(' '));
  const std::string_view outcome = end.substr(std::string_view(kEntryEnd).size());
  return "Last run " + std::string(date) + ": " + std::string(outcome);
}

unsigned record_run(FileSystem& fs, const std::string& when, const DirectoryPair& pair, std::string_view log,
                    const std::string& outcome) {
  // Only the part that can stay is read.
  const std::uint64_t size = fs.file_size(kHistoryName).value_or(0);
  const std::string old = size == 0 ? std::string() : fs.read_from(kHistoryName, size - std::min(size, kHistoryLimit));
  // The history is the window's own file, in its code page like the texts
  // around each log.
  const std::string entry = history_entry(when, pair, log_in_window_code_page(log), outcome);
  return fs.write_file(kHistoryName, appended_history(old, entry, kHistoryLimit));
}

std::optional<std::string> last_recorded_run(FileSystem& fs) {
  const std::uint64_t size = fs.file_size(kHistoryName).value_or(0);
  if (size == 0) return std::nullopt;
  return last_run_text(fs.read_from(kHistoryName, size - std::min(size, kHistoryLimit)));
}

}  // namespace mirtgui
