#include "run_report.h"

#include <charconv>

#include "launcher_start.h"
#include "log_text.h"
#include "platform/window_code_page.h"

namespace mirtgui {
namespace {

// Reads the decimal number at the front of `text` and then `word`; false
// when either is not there.
bool take(std::string_view& text, std::uint64_t& number, std::string_view word) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || at == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(at - text.data()));
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view last_line(std::string_view output) {
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
    output.remove_suffix(1);
  }
  const std::size_t at = output.find_last_of('\n');
  return at == std::string_view::npos ? output : output.substr(at + 1);
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return with_thousands(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::optional<PreviewSummary> parse_preview_summary(std::string_view output) {
  std::string_view line = last_line(output);
  const std::string_view head = "preview: copy ";
  if (!starts_with(line, head)) return std::nullopt;
  line.remove_prefix(head.size());
  PreviewSummary s;
  if (take(line, s.files, " files (") && take(line, s.bytes, " bytes), remove ") && take(line, s.removed, " of ") &&
      take(line, s.held, " entries, overwrite ") && take(line, s.overwritten_newer, " newer files") && line.empty()) {
    return s;
  }
  return std::nullopt;
}

bool needs_confirmation(const PreviewSummary& summary, bool careful) {
  if (careful) return summary.removed > 0 || summary.overwritten_newer > 0;
  return summary.overwritten_newer > 0 || summary.removed * 2 > summary.held;
}

std::string confirmation_text(const PreviewSummary& summary, std::uint64_t removed_entries,
                              const std::string& destination, bool keep_removed) {
  std::string what;
  if (summary.removed > 0) what = "remove " + plural(removed_entries, "entry", "entries");
  if (summary.overwritten_newer > 0) {
    if (!what.empty()) what += " and ";
    what += "overwrite " + plural(summary.overwritten_newer, "newer file", "newer files");
  }
  std::string text = "This run would " + what + " in " + destination + ".";
  if (summary.removed > removed_entries) {
    text += " With what the removed folders hold, " + with_thousands(summary.removed) + " of its " +
            plural(summary.held, "entry", "entries") + " go.";
  }
  if (keep_removed) {
    const std::string folder = destination.empty() || destination.back() == '\\' ? destination : destination + "\\";
    text += " What it removes or overwrites is kept for " + std::to_string(kKeptDays) + " days in " + folder +
            kVersionsFolderName + ".";
  }
  return text + " Continue?";
}

std::string with_thousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

void LogReader::feed(std::string_view bytes) {
  for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos; bytes.remove_prefix(end + 1)) {
    partial_.append(bytes.substr(0, end));
    if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
    line(partial_);
    partial_.clear();
  }
  partial_.append(bytes);
}

std::string LogReader::shown(std::string_view text) const { return utf8_ ? from_utf8(text) : std::string(text); }

void LogReader::line(std::string_view text) {
  if (first_line_) {
    first_line_ = false;
    utf8_ = text.starts_with(kUtf8Mark);
    if (utf8_) text.remove_prefix(kUtf8Mark.size());
  }
  std::uint64_t n = 0;
  if (text.find(" -> ") != std::string_view::npos) {
    if (copy_lines_.size() < kept_lines_) copy_lines_.push_back(shown(text));
    ++copied_;
  } else if (starts_with(text, "rm dir: ") || starts_with(text, "rm file: ")) {
    if (removal_lines_.size() < kept_lines_) removal_lines_.push_back(shown(text));
    ++removed_;
  } else if (starts_with(text, "mirt: ")) {
    text.remove_prefix(6);
    constexpr std::string_view kNothingDone = "; nothing was copied or removed";
    if (starts_with(text, "another run ") && text.ends_with(kNothingDone)) {
      other_run_ = shown(text.substr(0, text.size() - kNothingDone.size()));
    } else if (take(text, n, " operation") && (text == " failed" || text == "s failed")) {
      failures_ = n;
    } else if (starts_with(text, "copied ")) {
      constexpr std::string_view kRemoved = ", removed ";
      const std::size_t at = text.find(kRemoved);
      if (at == std::string_view::npos) return;
      text.remove_prefix(at + kRemoved.size());
      if (take(text, n, " entries, ")) entries_removed_ = n;
    }
  } else if (starts_with(text, "mirt exit status ")) {
    text.remove_prefix(17);
    int status = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), status);
    if (error == std::errc() && at == text.data() + text.size()) exit_status_ = status;
  }
}

std::vector<std::string> LogReader::listed() const {
  std::vector<std::string> lines = removal_lines_;
  if (removed_ > removal_lines_.size()) {
    lines.push_back("... and " + plural(removed_ - removal_lines_.size(), "more removal", "more removals"));
  }
  lines.insert(lines.end(), copy_lines_.begin(), copy_lines_.end());
  if (copied_ > copy_lines_.size()) {
    lines.push_back("... and " + plural(copied_ - copy_lines_.size(), "more copy", "more copies"));
  }
  return lines;
}

std::string progress_text(std::uint64_t copied, std::uint64_t total) {
  return "Copying: " + with_thousands(copied) + " of " + plural(total, "file", "files");
}

std::string outcome_text(const LogReader& log, const std::string& clock) {
  if (!log.exit_status()) return "Ended without an exit status: View Log";
  switch (*log.exit_status()) {
    case 0:
      return "Finished " + clock + ": " + plural(log.copied(), "file", "files") + " copied, " +
             plural(log.entries_removed(), "entry", "entries") + " removed";
    case 1:
      if (!log.other_run().empty()) return "Not run: " + log.other_run();
      if (log.failures() == 0) return "Finished with failures: View Log";
      return "Finished with " + plural(log.failures(), "failure", "failures") + ": View Log";
    default:
      return "Not run: mirt exit status " + std::to_string(*log.exit_status()) + ": View Log";
  }
}

}  // namespace mirtgui
