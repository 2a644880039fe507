// Removed folders that hold links, or that cannot all go: the restore's
// "removed N entries" counts what disappeared from the backup, and the
// preview before it counts the same wherever it can see what will happen.
// A folder it cannot list it cannot empty, nor can the run; a disk error or
// a refusal met on the way it cannot foresee, and the run counts what went.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/removal_counts.h"
#include "support/unprivileged.h"

namespace mirt::test {
namespace {

struct PartCase {
  const char* name;
  std::function<void(const fs::path& bak, const fs::path& outside)> make;
  std::uint64_t planned, removed;
  int preview_status = 0, restore_status = 0;
  // Run as an ordinary user, with this done after the hand-over.
  std::function<void(const fs::path& bak)> lock = {};
  const char* restore_faults = nullptr;  // MIRT_FAULTS for the restore alone
  friend void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }
};

class PartialRemovalTest : public MirrorTest, public testing::WithParamInterface<PartCase> {
 protected:
  ProcessResult engine(const std::string& mode) {
    const PartCase& c = GetParam();
    const std::vector<std::string> args{arg(src), arg(bak), mode};
    if (c.lock) return mirt_as_nobody(args);
    if (c.restore_faults && mode == "restore")
      return run_process({"env", std::string("LD_PRELOAD=") + MIRT_FAULT_LIBRARY,
                          std::string("MIRT_FAULTS=") + c.restore_faults, engine_program(), args[0], args[1], mode});
    return mirt(args);
  }
};

TEST_P(PartialRemovalTest, TheRunCountsWhatDisappeared) {
  const PartCase& c = GetParam();
  const fs::path outside = tree / "outside";
  write_file(outside / "precious.txt", "p");
  write_file(src / "keep.txt", "k");
  write_file(bak / "keep.txt", "k");
  fs::last_write_time(bak / "keep.txt", fs::last_write_time(src / "keep.txt"));
  c.make(bak, outside);
  if (c.lock) {
    hand_over(tree.root());
    c.lock(bak);
  }

  const RemovalCounts counts = preview_then_restore(bak, [&](const std::string& mode) { return engine(mode); });
  EXPECT_EQ(counts.preview.status, c.preview_status) << counts.preview.err;
  EXPECT_EQ(counts.restore.status, c.restore_status) << counts.restore.err;
  EXPECT_EQ(counts.planned, c.planned) << counts.preview.out;
  ASSERT_TRUE(counts.run) << counts.restore.err;
  EXPECT_EQ(counts.run->removed, c.removed) << counts.restore.err;
  EXPECT_EQ(counts.disappeared, c.removed);
  EXPECT_EQ(counts.run->failed, c.restore_status == 0 ? 0u : 1u) << counts.restore.err;
  EXPECT_EQ(removal_lines(counts.restore.out), std::vector<std::string>{"rm dir: " + arg(bak / "old") + " "});
  EXPECT_EQ(read_file(outside / "precious.txt"), "p") << "a removal went through a link";
  EXPECT_EQ(read_file(bak / "keep.txt"), "k");
}

void make_nested(const fs::path& bak) {
  write_file(bak / "old" / "a", "a");
  write_file(bak / "old" / "sub" / "b", "b");
  write_file(bak / "old" / "sub" / "c", "c");
  write_file(bak / "old" / "d" / "e", "e");
}

INSTANTIATE_TEST_SUITE_P(
    Trees, PartialRemovalTest,
    testing::Values(
        // Each link is one entry, removed as a link: what it leads to stays.
        PartCase{"links_inside",
                 [](const fs::path& bak, const fs::path& outside) {
                   write_file(bak / "old" / "a", "a");
                   fs::create_directory_symlink(outside, bak / "old" / "to-outside");
                   fs::create_symlink(outside / "precious.txt", bak / "old" / "to-file");
                   fs::create_symlink("nowhere", bak / "old" / "dangling");
                 },
                 5, 5},
        // Neither the preview nor the run can see into old/shut: it stays
        // with what it holds, and so does old; only old/a goes.
        PartCase{"an_unlistable_folder_inside",
                 [](const fs::path& bak, const fs::path&) {
                   write_file(bak / "old" / "a", "a");
                   write_file(bak / "old" / "shut" / "x", "x");
                   write_file(bak / "old" / "shut" / "deep" / "y", "y");
                 },
                 1, 1, 1, 1, [](const fs::path& bak) { fs::permissions(bak / "old" / "shut", fs::perms::none); }},
        // old/sub/b cannot go, so neither can old/sub and old: of the 7
        // entries planned, a, c, d and e go.
        PartCase{"a_disk_error_halfway",
                 [](const fs::path& bak, const fs::path&) { make_nested(bak); },
                 7,
                 4,
                 0,
                 1,
                 {},
                 "unlink 1 EIO /bak/old/sub/b"},
        // Closed to writing, old/sub keeps b and c, so it stays, and old with
        // it: a, d and e go.
        PartCase{"a_folder_closed_to_writing", [](const fs::path& bak, const fs::path&) { make_nested(bak); }, 7, 3, 0,
                 1, [](const fs::path& bak) { ASSERT_EQ(chmod((bak / "old" / "sub").c_str(), 0555), 0); }}),
    case_name<PartCase>);

}  // namespace
}  // namespace mirt::test
