// Removed folders with what only Windows has: read-only and hidden entries,
// which go like any other, and a file another program holds open, which
// cannot go. The restore's "removed N entries" counts what disappeared; the
// preview counts what it planned, as it cannot know who holds a file open.

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/removal_counts.h"
#include "support/windows_entries.h"

namespace mirt::test {
namespace {

struct HeldCase {
  const char* name;
  std::vector<std::string> stale;  // files below the backup's folder "old"
  DWORD attributes;                // added to each of them
  const char* held;                // the one held open while both run, or null
  std::uint64_t planned, removed;
  friend void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }
};

class HeldFileTest : public MirrorTest, public testing::WithParamInterface<HeldCase> {};

TEST_P(HeldFileTest, TheRunCountsWhatDisappeared) {
  const HeldCase& c = GetParam();
  write_file(src / "keep.txt", "k");
  write_file(bak / "keep.txt", "k");
  fs::last_write_time(bak / "keep.txt", fs::last_write_time(src / "keep.txt"));
  for (const std::string& file : c.stale) {
    write_file(bak / "old" / file, "stale");
    add_attributes(bak / "old" / file, c.attributes);
  }
  const std::unique_ptr<HeldOpen> held = c.held ? std::make_unique<HeldOpen>(bak / "old" / c.held) : nullptr;

  const RemovalCounts counts = preview_then_restore(bak, [&](const std::string& mode) {
    return mirt({arg(src), arg(bak), mode});
  });
  EXPECT_EQ(counts.preview.status, 0) << counts.preview.err;
  EXPECT_EQ(counts.restore.status, c.held ? 1 : 0) << counts.restore.err;
  EXPECT_EQ(counts.planned, c.planned) << counts.preview.out;
  ASSERT_TRUE(counts.run) << counts.restore.err;
  EXPECT_EQ(counts.run->removed, c.removed) << counts.restore.err;
  EXPECT_EQ(counts.disappeared, c.removed);
  EXPECT_EQ(removal_lines(counts.restore.out), std::vector<std::string>{"rm dir: " + arg(bak / "old") + " "});
}

INSTANTIATE_TEST_SUITE_P(
    Trees, HeldFileTest,
    testing::Values(HeldCase{"read_only_and_hidden_entries",
                             {"inner/read-only.txt", "hidden.txt"},
                             FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
                             nullptr,
                             4,
                             4},
                    // sub/held stays, and sub and old above it: a, c, d and e go.
                    HeldCase{"a_file_held_open", {"a", "sub/held", "sub/c", "d/e"}, 0, "sub/held", 7, 4}),
    case_name<HeldCase>);

}  // namespace
}  // namespace mirt::test
