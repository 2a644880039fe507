// The preview mode on both platforms: a destination that does not exist yet
// reads as empty and is not created, and what restore refuses the preview
// refuses the same way, leaving everything as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

TEST_F(MirrorTest, APreviewOfANewDestinationCreatesNothingAndListsWhatRestoreCopies) {
  write_file(src / "a.txt", "first");
  write_file(src / "sub" / "b.txt", "second");
  fs::create_directories(src / "sub" / "empty");
  const fs::path fresh = tree / "new" / "deep" / "bak";
  const auto source_before = snapshot(src);

  const ProcessResult preview = mirt({arg(src), arg(fresh), "preview"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(preview.err, "");
  EXPECT_FALSE(fs::exists(tree / "new")) << "the preview created the destination";
  EXPECT_EQ(snapshot(src), source_before);
  const PreviewOutput planned = split_preview(preview.out);
  EXPECT_EQ(planned.summary, "preview: copy 2 files (11 bytes), remove 0 of 0 entries, overwrite 0 newer files");

  const ProcessResult restore = mirt({arg(src), arg(fresh), "restore"});
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(planned.plan, copy_and_removal_lines(restore.out)) << preview.out << restore.out;
  EXPECT_EQ(snapshot(src), snapshot(fresh));
}

// Of the copies a preview lists, the one over a newer backup file is marked.
TEST_F(MirrorTest, APreviewMarksEachCopyOverANewerFile) {
  write_file(src / "newer_in_backup.txt", "src");
  write_file(bak / "newer_in_backup.txt", "newer");
  set_local_time(src / "newer_in_backup.txt", 2020, 1, 1, 10, 0, 0);
  set_local_time(bak / "newer_in_backup.txt", 2021, 1, 1, 10, 0, 0);
  write_file(src / "older_in_backup.txt", "src");
  write_file(bak / "older_in_backup.txt", "older");
  set_local_time(bak / "older_in_backup.txt", 2019, 1, 1, 10, 0, 0);
  write_file(src / "new.txt", "n");

  const ProcessResult preview = mirt({arg(src), arg(bak), "preview"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  const std::string copy = arg(src / "newer_in_backup.txt") + " -> " + arg(bak / "newer_in_backup.txt");
  EXPECT_NE(preview.out.find(copy + kOverwritesNewerMark + kLineEnd), std::string::npos) << preview.out;
  EXPECT_EQ(split_preview(preview.out).marked, std::vector<std::string>{copy}) << preview.out;
  EXPECT_EQ(split_preview(preview.out).summary,
            "preview: copy 3 files (7 bytes), remove 0 of 2 entries, overwrite 1 newer files");
}

TEST(PreviewWord, IsCaseSensitiveLikeRestore) {
  TempTree tree;
  fs::create_directories(tree / "src");
  const ProcessResult result = mirt({arg(tree / "src"), arg(tree / "b"), "Preview"});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "error in  arg");
}

struct RefusedCase {
  const char* name;
  std::string from, to;  // relative to the fixture; "" stays empty
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class PreviewRefusalTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(PreviewRefusalTest, IsRefusedAsRestoreIsAndTouchesNothing) {
  TempTree tree;
  write_file(tree / "src" / "kept.txt", "source");
  write_file(tree / "bak" / "old.txt", "backup");
  const RefusedCase& c = GetParam();
  const std::vector<std::string> dirs{c.from.empty() ? "" : arg(tree / c.from), c.to.empty() ? "" : arg(tree / c.to)};
  const auto before = snapshot(tree.root());

  const ProcessResult preview = mirt({dirs[0], dirs[1], "preview"});
  EXPECT_EQ(snapshot(tree.root()), before) << "a refused preview changed something";
  const ProcessResult restore = mirt({dirs[0], dirs[1], "restore"});
  EXPECT_EQ(preview.status, 255);
  EXPECT_EQ(preview.out, "");
  EXPECT_EQ(preview.err, restore.err);
  EXPECT_EQ(restore.status, 255);
}

INSTANTIATE_TEST_SUITE_P(
    Hazards, PreviewRefusalTest,
    testing::Values(RefusedCase{"missing_source", "gone", "bak"}, RefusedCase{"empty_destination", "src", ""},
                    RefusedCase{"new_destination_inside_the_source", "src", "src/inner/new"},
                    RefusedCase{"source_inside_the_destination", "bak/inner", "bak"}),
    case_name<RefusedCase>);

}  // namespace
}  // namespace mirt::test
