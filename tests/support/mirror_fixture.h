#pragma once
// A source and a backup directory in a fresh tree, and the engine run on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/temp_tree.h"
#include "support/tree_snapshot.h"

namespace mirt::test {

inline ProcessResult mirt(const std::vector<std::string>& args, const std::string& working_dir = {}) {
  std::vector<std::string> argv{engine_program()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, working_dir);
}

// Every line of a run's output, in order, without line ends.
inline std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline bool is_removal_line(const std::string& line) {
  return line.rfind("rm dir: ", 0) == 0 || line.rfind("rm file: ", 0) == 0;
}

// The "rm dir" and "rm file" lines of a run's output, in order, without line ends.
inline std::vector<std::string> removal_lines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(out))
    if (is_removal_line(line)) lines.push_back(line);
  return lines;
}

// The "left alone: PATH (...)" lines of a run's output, sorted: the walks
// say them in listing order, which is the platform's.
inline std::vector<std::string> left_alone_lines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(out))
    if (line.rfind("left alone: ", 0) == 0) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The lines that say what a run copied ("SRC -> DST") or removed, in order:
// everything but the copier's count lines.
inline std::vector<std::string> copy_and_removal_lines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(out))
    if (line.find(" -> ") != std::string::npos || is_removal_line(line)) lines.push_back(line);
  return lines;
}

// The destinations a first backup kept because they are newer than their
// source, as its "kept newer: PATH" lines name them, in order.
inline std::vector<std::string> kept_newer_lines(const std::string& out) {
  const std::string head = "kept newer: ";
  std::vector<std::string> paths;
  for (const std::string& line : lines_of(out))
    if (line.rfind(head, 0) == 0) paths.push_back(line.substr(head.size()));
  return paths;
}

// What a preview adds to a copy line whose destination file is newer than its source.
inline const std::string kOverwritesNewerMark = " (overwrites a newer file)";

// A preview's output: the lines it plans, as the restore run then prints
// them, the ones of those it marked, then its one summary line.
struct PreviewOutput {
  std::vector<std::string> plan;
  std::vector<std::string> marked;  // without their mark
  std::string summary;
};

inline PreviewOutput split_preview(const std::string& out) {
  PreviewOutput preview;
  preview.plan = lines_of(out);
  if (!preview.plan.empty()) {
    preview.summary = preview.plan.back();
    preview.plan.pop_back();
  }
  for (std::string& line : preview.plan)
    if (line.ends_with(kOverwritesNewerMark)) {
      line.resize(line.size() - kOverwritesNewerMark.size());
      preview.marked.push_back(line);
    }
  return preview;
}

// The numbers of a run's closing line on standard error, "mirt: copied F
// files (B bytes), removed R entries, N failed, in S.T s", with "kept K
// files newer than their source, " and then "L links not kept, " before
// "removed" when K or L is not 0, and "V kept in .mirt-versions, " after the
// removals when V is not 0.
struct RunTotals {
  std::uint64_t files = 0, bytes = 0, removed = 0, failed = 0, kept_newer = 0, links_not_kept = 0, in_versions = 0;
  bool operator==(const RunTotals&) const = default;
  friend void PrintTo(const RunTotals& t, std::ostream* os) {
    *os << t.files << " files (" << t.bytes << " bytes), kept " << t.kept_newer << " newer, " << t.links_not_kept
        << " links not kept, removed " << t.removed << ", " << t.in_versions << " kept in versions, " << t.failed
        << " failed";
  }
};

// A run's standard error cut before its closing line, which must be its last
// line in exactly that form, ended as the platform ends lines.
struct RunErrors {
  std::string before;  // everything the run said before its closing line
  std::optional<RunTotals> totals;
};

inline RunErrors split_run_line(const std::string& err) {
  static const std::regex line(
      "mirt: copied ([0-9]+) files \\(([0-9]+) bytes\\), "
      "(?:kept ([0-9]+) (files? newer than (?:its|their) source), )?"
      "(?:([0-9]+) (links? not kept), )?"
      "removed ([0-9]+) entries, (?:([0-9]+) kept in \\.mirt-versions, )?([0-9]+) failed, in [0-9]+\\.[0-9] s");
  RunErrors split{err, std::nullopt};
  const std::string end = kLineEnd;
  if (err.size() < end.size() || err.compare(err.size() - end.size(), end.size(), end) != 0) return split;
  const std::size_t start = err.rfind('\n', err.size() - end.size() - 1);
  const std::size_t at = start == std::string::npos ? 0 : start + 1;
  std::smatch m;
  const std::string last = err.substr(at, err.size() - end.size() - at);
  if (!std::regex_match(last, m, line)) return split;
  const std::uint64_t kept = m[3].matched ? std::stoull(m[3]) : 0;
  // Said only when there are any, in the grammar of their number.
  if (m[3].matched && (kept == 0 || m[4] != (kept == 1 ? "file newer than its source" : "files newer than their source")))
    return split;
  const std::uint64_t links = m[5].matched ? std::stoull(m[5]) : 0;
  if (m[5].matched && (links == 0 || m[6] != (links == 1 ? "link not kept" : "links not kept"))) return split;
  split.before = err.substr(0, at);
  const std::uint64_t in_versions = m[8].matched ? std::stoull(m[8]) : 0;
  if (m[8].matched && in_versions == 0) return split;
  split.totals = RunTotals{std::stoull(m[1]), std::stoull(m[2]), std::stoull(m[7]), std::stoull(m[9]), kept, links,
                           in_versions};
  return split;
}

// Returns once every directory at or below `root` last changed longer ago
// than a run takes for a change made while it goes on (a twentieth of a
// second): a run that starts then lists the tree as it will stay, and runs
// started at other moments do the same.
inline void wait_until_settled(const fs::path& root) {
  fs::file_time_type newest = fs::last_write_time(root);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_directory() && !entry.is_symlink()) newest = std::max(newest, entry.last_write_time());
  const auto settled = std::chrono::file_clock::to_sys(newest) + std::chrono::milliseconds(100);
  std::this_thread::sleep_until(settled);
}

// Names a parameterised case after its "name" field.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// A run mode, for tests that must hold in both.
struct RunMode {
  const char* name;
  std::vector<std::string> words;  // after the two directories
  friend void PrintTo(const RunMode& m, std::ostream* os) { *os << m.name; }
};

inline const std::vector<RunMode> kRunModes{{"first_backup", {}}, {"restore", {"restore"}}};
// And the preview, which refuses what they refuse and says what restore would.
inline const std::vector<RunMode> kModesAndPreview{
    {"first_backup", {}}, {"restore", {"restore"}}, {"preview", {"preview"}}};

inline bool is_preview(const RunMode& mode) { return mode.words == std::vector<std::string>{"preview"}; }

inline std::vector<std::string> in_mode(std::vector<std::string> dirs, const RunMode& mode) {
  dirs.insert(dirs.end(), mode.words.begin(), mode.words.end());
  return dirs;
}

// The versions folder's run folder for a run started at `when`, as the
// user's clock reads it.
inline std::string run_folder_for(std::time_t when) {
  char name[64];
  std::strftime(name, sizeof name, "%Y-%m-%d %H-%M-%S", std::localtime(&when));
  return name;
}

class MirrorTest : public testing::Test {
 protected:
  MirrorTest() : src(tree / "src"), bak(tree / "bak") {
    fs::create_directories(src);
    fs::create_directories(bak);
  }

  TempTree tree;
  fs::path src, bak;
};

}  // namespace mirt::test
