// On both platforms, a preview's "remove N of M entries" and the restore's
// "removed N entries" after it count the same entries: every one that
// disappears from the backup, a removed folder with all it held. The
// removal lines stay one for each entry the walk removes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/removal_counts.h"

namespace mirt::test {
namespace {

struct CountCase {
  const char* name;
  std::vector<std::string> stale;  // made in the backup only; a path ending in '/' is a folder
  std::vector<std::string> lines;  // the removal lines, "rm dir: " or "rm file: " and the path below the backup
  std::uint64_t removed;
  friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class RemovalCountTest : public MirrorTest, public testing::WithParamInterface<CountCase> {};

TEST_P(RemovalCountTest, ThePreviewAndTheRunCountWhatDisappears) {
  const CountCase& c = GetParam();
  for (const fs::path& root : {src, bak}) {
    write_file(root / "keep.txt", "k");
    write_file(root / "kept" / "inner.txt", "i");
    set_local_time(root / "keep.txt", 2022, 3, 1, 9, 0, 0);
    set_local_time(root / "kept" / "inner.txt", 2022, 3, 1, 9, 0, 0);
  }
  for (const std::string& entry : c.stale) {
    if (entry.back() == '/')
      fs::create_directories(bak / entry);
    else
      write_file(bak / entry, "stale");
  }
  const std::uint64_t held = entry_paths(bak).size();

  const RemovalCounts counts = preview_then_restore(bak, [&](const std::string& mode) {
    return mirt({arg(src), arg(bak), mode});
  });
  EXPECT_EQ(counts.preview.status, 0) << counts.preview.err;
  EXPECT_EQ(counts.restore.status, 0) << counts.restore.err;
  EXPECT_EQ(counts.planned, c.removed) << counts.preview.out;
  EXPECT_EQ(counts.held, held) << counts.preview.out;
  ASSERT_TRUE(counts.run) << counts.restore.err;
  EXPECT_EQ(counts.run->removed, c.removed) << counts.restore.err;
  EXPECT_EQ(counts.disappeared, c.removed);

  std::vector<std::string> lines;
  for (const std::string& line : c.lines) {
    const std::size_t name_at = line.find(": ") + 2;
    lines.push_back(line.substr(0, name_at) + arg(bak / line.substr(name_at)) + " ");
  }
  std::vector<std::string> said = removal_lines(counts.restore.out);
  // In the order the platform lists them.
  std::sort(lines.begin(), lines.end());
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, lines) << counts.restore.out;
  EXPECT_EQ(split_preview(counts.preview.out).plan, copy_and_removal_lines(counts.restore.out)) << counts.preview.out;
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, RemovalCountTest,
    testing::Values(CountCase{"a_file", {"gone.txt"}, {"rm file: gone.txt"}, 1},
                    CountCase{"an_empty_folder", {"empty/"}, {"rm dir: empty"}, 1},
                    CountCase{"a_folder_with_nested_content",
                              {"old/a.txt", "old/sub/b.txt", "old/sub/deeper/c.txt", "old/sub/empty/", "old/.hidden"},
                              {"rm dir: old"},
                              8},
                    // A file inside a folder the walk enters gets its own line.
                    CountCase{"several_at_once",
                              {"gone.txt", "empty/", "old/x", "old/y/z", "kept/stale.txt"},
                              {"rm file: gone.txt", "rm dir: empty", "rm dir: old", "rm file: kept/stale.txt"},
                              7}),
    case_name<CountCase>);

}  // namespace
}  // namespace mirt::test
