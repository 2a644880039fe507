// The Windows preview: it starts no xcopy, and its lines are those the
// xcopy runs of the restore that follows list, including the same-named
// files a single-file copy brings from the subdirectories.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/xcopy_double.h"

namespace mirt::test {
namespace {

class PreviewXcopyTest : public MirrorTest {
 protected:
  XcopyLog log{tree};
};

TEST_F(PreviewXcopyTest, StartsNoXcopyAndListsWhatTheRestoreRunsList) {
  write_file(src / "a.txt", "aaa");
  write_file(src / "sub" / "a.txt", "sub-a");  // brought along by the copy of a.txt
  write_file(src / "sub" / "b.txt", "b");
  write_file(src / "changed.txt", "newer");
  write_file(bak / "changed.txt", "old");
  set_local_time(src / "changed.txt", 2020, 5, 1, 8, 0, 0);
  set_local_time(bak / "changed.txt", 2021, 5, 1, 8, 0, 0);
  write_file(src / "newdir" / "x.txt", "x");
  write_file(src / "newdir" / "deep" / "y.txt", "y");
  write_file(bak / "gone.txt", "g");
  write_file(bak / "olddir" / "o.txt", "o");
  const auto source_before = snapshot(src), backup_before = snapshot(bak);

  const ProcessResult preview = mirt({arg(src), arg(bak), "preview"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(log.runs().size(), 0u) << "the preview started xcopy";
  EXPECT_EQ(snapshot(src), source_before);
  EXPECT_EQ(snapshot(bak), backup_before);
  const PreviewOutput planned = split_preview(preview.out);
  EXPECT_EQ(planned.summary, "preview: copy 6 files (16 bytes), remove 3 of 4 entries, overwrite 1 newer files");
  EXPECT_NE(preview.out.find("sub\\a.txt -> "), std::string::npos) << preview.out;

  const ProcessResult restore = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(restore.status, 0) << restore.err << restore.out;
  EXPECT_EQ(log.runs().size(), 4u);
  EXPECT_EQ(planned.plan, copy_and_removal_lines(restore.out)) << preview.out << restore.out;
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

}  // namespace
}  // namespace mirt::test
