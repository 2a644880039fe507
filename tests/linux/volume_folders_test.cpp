// A freshly made ext4 file system, loop-mounted, holds lost+found at its
// root, as every disk and stick formatted on Linux does; one used on Windows
// holds $RECYCLE.BIN and System Volume Information there too. With the
// mount's root as the backup or as the source, those folders are the
// volume's: never removed, never copied, said once. In an ordinary folder
// the same names are ordinary entries.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/loop_mount.h"
#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

const std::vector<std::string> kOwnFolders{"lost+found", "$RECYCLE.BIN", "System Volume Information"};

std::vector<std::string> said_left_alone(const fs::path& root) {
  std::vector<std::string> lines;
  for (const std::string& name : kOwnFolders)
    lines.push_back("left alone: " + arg(root / name) + " (the volume's own)");
  std::sort(lines.begin(), lines.end());
  return lines;
}

class VolumeFoldersTest : public testing::TestWithParam<RunMode> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root mounts a file system";
    std::string why;
    disk_ = mount_fresh_ext4(tree / "disk.img", volume, &why);
    if (!disk_) GTEST_SKIP() << why;
    ASSERT_TRUE(fs::is_directory(volume / "lost+found")) << "mkfs.ext4 made no lost+found";
    // What fsck and Windows leave in them.
    write_file(volume / "lost+found" / "#1234", "a block fsck found");
    write_file(volume / "$RECYCLE.BIN" / "S-1-5-21" / "$RABC.txt", "deleted on Windows");
    write_file(volume / "System Volume Information" / "IndexerVolumeGuid", "{guid}");
  }

  TempTree tree;
  const fs::path volume = tree / "volume", elsewhere = tree / "elsewhere";
  std::unique_ptr<LoopMount> disk_;
};

TEST_P(VolumeFoldersTest, ABackupOntoTheMountsRootKeepsItsOwnFolders) {
  write_file(elsewhere / "doc.txt", "d");
  write_file(volume / "old.txt", "from an earlier backup");
  const auto own_before = snapshot(volume / "lost+found");

  const ProcessResult result = mirt(in_mode({arg(elsewhere), arg(volume)}, GetParam()));

  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(left_alone_lines(result.out), said_left_alone(volume)) << result.out;
  for (const std::string& name : kOwnFolders) EXPECT_TRUE(fs::is_directory(volume / name)) << name;
  EXPECT_EQ(snapshot(volume / "lost+found"), own_before);
  EXPECT_EQ(read_file(volume / "$RECYCLE.BIN" / "S-1-5-21" / "$RABC.txt"), "deleted on Windows");
  EXPECT_EQ(read_file(volume / "System Volume Information" / "IndexerVolumeGuid"), "{guid}");
  if (is_preview(GetParam())) {
    // The own folders count as one entry each: what they hold is the volume's.
    EXPECT_EQ(split_preview(result.out).summary,
              "preview: copy 1 files (1 bytes), remove 1 of 4 entries, overwrite 0 newer files");
    return;
  }
  EXPECT_EQ(read_file(volume / "doc.txt"), "d");
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm file: " + arg(volume / "old.txt") + " "});
  EXPECT_FALSE(fs::exists(volume / "old.txt"));
}

TEST_P(VolumeFoldersTest, ABackupOfTheMountsRootCopiesNoneOfItsOwnFolders) {
  write_file(volume / "photos" / "p1.jpg", "p1");
  write_file(volume / "photos" / "lost+found" / "mine.txt", "an ordinary folder one level down");
  // What a run before this one copied of the volume's own folder goes.
  write_file(elsewhere / "lost+found" / "#1234", "copied by an earlier run");

  const ProcessResult result = mirt(in_mode({arg(volume), arg(elsewhere)}, GetParam()));

  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(left_alone_lines(result.out), said_left_alone(volume)) << result.out;
  if (is_preview(GetParam())) {
    EXPECT_EQ(split_preview(result.out).summary,
              "preview: copy 2 files (35 bytes), remove 2 of 2 entries, overwrite 0 newer files");
    return;
  }
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm dir: " + arg(elsewhere / "lost+found") + " "});
  for (const std::string& name : kOwnFolders) EXPECT_FALSE(fs::exists(elsewhere / name)) << name;
  EXPECT_EQ(read_file(elsewhere / "photos" / "p1.jpg"), "p1");
  EXPECT_EQ(read_file(elsewhere / "photos" / "lost+found" / "mine.txt"), "an ordinary folder one level down");
}

// Below the mount's root the names belong to nobody but the backup.
TEST_P(VolumeFoldersTest, OneLevelBelowTheMountsRootTheyAreOrdinaryEntries) {
  write_file(elsewhere / "keep.txt", "k");
  write_file(volume / "bak" / "keep.txt", "k");
  for (const std::string& name : kOwnFolders) write_file(volume / "bak" / name / "x", "x");
  fs::last_write_time(volume / "bak" / "keep.txt", fs::last_write_time(elsewhere / "keep.txt"));

  const ProcessResult result = mirt(in_mode({arg(elsewhere), arg(volume / "bak")}, GetParam()));

  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(left_alone_lines(result.out), std::vector<std::string>{});
  std::vector<std::string> removed;
  for (const std::string& name : kOwnFolders) removed.push_back("rm dir: " + arg(volume / "bak" / name) + " ");
  std::vector<std::string> said = removal_lines(result.out);
  std::sort(removed.begin(), removed.end());
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, removed);
  if (is_preview(GetParam())) return;
  for (const std::string& name : kOwnFolders) EXPECT_FALSE(fs::exists(volume / "bak" / name)) << name;
  EXPECT_TRUE(fs::is_directory(volume / "lost+found"));
}

// A stick freshly formatted holds only its own folders: as a source it is as
// empty as one not plugged in, and the backup of 190 files stays.
TEST_P(VolumeFoldersTest, AMountsRootHoldingOnlyItsOwnFoldersIsAnEmptySource) {
  for (int i = 0; i < 190; ++i) write_file(elsewhere / ("d" + std::to_string(i % 7)) / std::to_string(i), "kept");
  const auto before = snapshot(elsewhere);

  const ProcessResult result = mirt(in_mode({arg(volume), arg(elsewhere)}, GetParam()));

  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("mirt: from_dir " + arg(volume) + " is empty and to_dir " + arg(elsewhere) + " is not", 0),
            0u)
      << result.err;
  EXPECT_EQ(snapshot(elsewhere), before);
}

// And as a backup it holds nothing to lose: an empty source runs.
TEST_P(VolumeFoldersTest, AMountsRootHoldingOnlyItsOwnFoldersIsAnEmptyBackup) {
  fs::create_directories(elsewhere);
  const ProcessResult result = mirt(in_mode({arg(elsewhere), arg(volume)}, GetParam()));
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(left_alone_lines(result.out), said_left_alone(volume)) << result.out;
  for (const std::string& name : kOwnFolders) EXPECT_TRUE(fs::is_directory(volume / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Modes, VolumeFoldersTest, testing::ValuesIn(kModesAndPreview), case_name<RunMode>);

}  // namespace
}  // namespace mirt::test
