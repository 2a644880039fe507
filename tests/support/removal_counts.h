#pragma once
// A preview and the restore after it on the same backup, with what each
// says it removes and what really disappeared, so that a test can hold the
// two counts against each other and against the disk.

#include <cstdint>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "support/mirror_fixture.h"
#include "support/tree_snapshot.h"

namespace mirt::test {

struct RemovalCounts {
  ProcessResult preview, restore;
  std::optional<std::uint64_t> planned, held;  // the preview's "remove N of M entries"
  std::optional<RunTotals> run;                // the restore's closing line
  std::uint64_t disappeared = 0;               // entries of the backup gone after the restore
};

// `engine` starts one run in the mode it is given ("preview", "restore").
inline RemovalCounts preview_then_restore(const fs::path& bak,
                                          const std::function<ProcessResult(const std::string& mode)>& engine) {
  static const std::regex summary(
      "preview: copy [0-9]+ files \\([0-9]+ bytes\\), remove ([0-9]+) of ([0-9]+) entries, "
      "overwrite [0-9]+ newer files");
  RemovalCounts counts;
  const std::set<std::string> before = entry_paths(bak);
  counts.preview = engine("preview");
  std::smatch m;
  const std::string line = split_preview(counts.preview.out).summary;
  if (std::regex_match(line, m, summary)) {
    counts.planned = std::stoull(m[1]);
    counts.held = std::stoull(m[2]);
  }
  counts.restore = engine("restore");
  counts.run = split_run_line(counts.restore.err).totals;
  counts.disappeared = paths_gone(before, entry_paths(bak));
  return counts;
}

}  // namespace mirt::test
