// A drive's own folders, $Recycle.Bin and System Volume Information at its
// root, with a drive letter mapped onto the fixture: a backup to the drive's
// root keeps them, a backup of the drive copies neither, in any letter case;
// in a folder on the drive they are ordinary entries. A drive holding only
// its own folders is an empty source.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/windows_entries.h"

namespace mirt::test {
namespace {

// The two folders a volume keeps at its root, in the spelling the tests create.
const std::vector<std::string> kOwnFolders{"$Recycle.Bin", "System Volume Information"};

// Sorted, so the expected lines have one order whatever order the paths are given in.
std::vector<std::string> said_left_alone(const std::vector<std::string>& paths) {
  std::vector<std::string> lines;
  for (const std::string& path : paths) lines.push_back("left alone: " + path + " (the volume's own)");
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Each test runs once per mode in kModesAndPreview; in preview mode it checks only what the run
// reports.
class VolumeDriveTest : public testing::TestWithParam<RunMode> {
 protected:
  // Both of the drive's own folders start out non-empty, so a removal or an overwrite would show
  // as lost content.
  VolumeDriveTest() {
    write_file(tree / "y" / "$Recycle.Bin" / "S-1-5-21" / "$RABC.txt", "deleted");
    write_file(tree / "y" / "System Volume Information" / "IndexerVolumeGuid", "{guid}");
  }

  // tree is declared before y, so the directory exists before Y: is mapped onto it, and the
  // mapping is dropped before the tree is destroyed.
  TempTree tree;
  const fs::path elsewhere = tree / "elsewhere";
  MappedDrive y{L'Y', tree / "y"};
};

TEST_P(VolumeDriveTest, ABackupToTheDrivesRootKeepsItsOwnFolders) {
  write_file(elsewhere / "doc.txt", "d");
  write_file(tree / "y" / "old.txt", "from an earlier backup");
  // Not a Windows volume's own: an ordinary entry there.
  write_file(tree / "y" / "lost+found" / "x", "x");

  const ProcessResult result = mirt(in_mode({arg(elsewhere), "Y:\\"}, GetParam()));

  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(left_alone_lines(result.out), said_left_alone({"Y:\\$Recycle.Bin", "Y:\\System Volume Information"}))
      << result.out;
  EXPECT_EQ(read_file(tree / "y" / "$Recycle.Bin" / "S-1-5-21" / "$RABC.txt"), "deleted");
  EXPECT_EQ(read_file(tree / "y" / "System Volume Information" / "IndexerVolumeGuid"), "{guid}");
  std::vector<std::string> removed = removal_lines(result.out);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"rm dir: Y:\\lost+found ", "rm file: Y:\\old.txt "})) << result.out;
  // A preview changes nothing, so the checks on Y:'s files after the copy apply only to the other
  // modes. Its count of 3 removals is old.txt, lost+found and the x inside lost+found; the one
  // file copied is doc.txt, which holds 1 byte.
  if (is_preview(GetParam())) {
    EXPECT_EQ(split_preview(result.out).summary,
              "preview: copy 1 files (1 bytes), remove 3 of 5 entries, overwrite 0 newer files");
    return;
  }
  EXPECT_EQ(read_file(tree / "y" / "doc.txt"), "d");
  EXPECT_FALSE(fs::exists(tree / "y" / "old.txt"));
}

// "." from the drive's root names that root as much as "Y:\" does.
TEST_P(VolumeDriveTest, TheDrivesRootAsTheCurrentDirectoryIsItsRootToo) {
  write_file(elsewhere / "doc.txt", "d");

  // The working directory is Y:\, so "." names the drive's root, and the left-alone lines keep the
  // "." spelling the run was given.
  const ProcessResult result = mirt(in_mode({arg(elsewhere), "."}, GetParam()), "Y:\\");

  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(left_alone_lines(result.out), said_left_alone({".\\$Recycle.Bin", ".\\System Volume Information"}))
      << result.out;
  // Y:'s root holds only its own folders, so nothing is stale.
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{}) << result.out;
  for (const std::string& name : kOwnFolders) EXPECT_TRUE(fs::is_directory(tree / "y" / name)) << name;
}

TEST_P(VolumeDriveTest, ABackupOfTheDriveCopiesNoneOfItsOwnFolders) {
  write_file(tree / "y" / "photos" / "p1.jpg", "p1");
  // This folder is not at the drive's root, so it is an ordinary entry and must be copied.
  write_file(tree / "y" / "photos" / "System Volume Information" / "mine.txt", "an ordinary folder");
  // Spelt otherwise, still the drive's own.
  fs::remove_all(tree / "y" / "System Volume Information");
  // The upper-case folder replaces the one made in the constructor, and the left-alone line names
  // it as it is spelt on disk.
  write_file(tree / "y" / "SYSTEM VOLUME INFORMATION" / "IndexerVolumeGuid", "{guid}");
  fs::create_directories(elsewhere);

  const ProcessResult result = mirt(in_mode({"Y:\\", arg(elsewhere)}, GetParam()));

  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(left_alone_lines(result.out), said_left_alone({"Y:\\$Recycle.Bin", "Y:\\SYSTEM VOLUME INFORMATION"}))
      << result.out;
  if (is_preview(GetParam())) return;
  for (const std::string& name : kOwnFolders) EXPECT_FALSE(fs::exists(elsewhere / name)) << name;
  EXPECT_EQ(read_file(elsewhere / "photos" / "p1.jpg"), "p1");
  EXPECT_EQ(read_file(elsewhere / "photos" / "System Volume Information" / "mine.txt"), "an ordinary folder");
}

TEST_P(VolumeDriveTest, InAFolderOnTheDriveTheyAreOrdinaryEntries) {
  write_file(elsewhere / "keep.txt", "k");
  // Under Y:\bak these names are stale entries like any other, while the folders at Y:'s root
  // stay.
  for (const std::string& name : kOwnFolders) write_file(tree / "y" / "bak" / name / "x", "x");

  const ProcessResult result = mirt(in_mode({arg(elsewhere), "Y:\\bak"}, GetParam()));

  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(left_alone_lines(result.out), std::vector<std::string>{}) << result.out;
  std::vector<std::string> removed = removal_lines(result.out);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"rm dir: Y:\\bak\\$Recycle.Bin ",
                                               "rm dir: Y:\\bak\\System Volume Information "}));
  if (is_preview(GetParam())) return;
  for (const std::string& name : kOwnFolders) {
    EXPECT_FALSE(fs::exists(tree / "y" / "bak" / name)) << name;
    EXPECT_TRUE(fs::is_directory(tree / "y" / name)) << name;
  }
}

// As seen: a drive holding only its System Volume Information emptied a
// backup of about 190 files.
TEST_P(VolumeDriveTest, ADriveHoldingOnlySystemVolumeInformationIsAnEmptySource) {
  // With $Recycle.Bin gone, Y: holds only System Volume Information.
  fs::remove_all(tree / "y" / "$Recycle.Bin");
  // 190 files spread over folders d0 to d6 by i % 7.
  for (int i = 0; i < 190; ++i) write_file(elsewhere / ("d" + std::to_string(i % 7)) / std::to_string(i), "kept");
  const auto before = snapshot(elsewhere);

  const ProcessResult result = mirt(in_mode({"Y:\\", arg(elsewhere)}, GetParam()));

  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.out, "");
  // rfind at position 0 returns 0 only when err begins with this text, so this checks a prefix.
  EXPECT_EQ(result.err.rfind("mirt: from_dir Y:\\ is empty and to_dir " + arg(elsewhere) + " is not", 0), 0u)
      << result.err;
  EXPECT_EQ(snapshot(elsewhere), before);
}

INSTANTIATE_TEST_SUITE_P(Modes, VolumeDriveTest, testing::ValuesIn(kModesAndPreview), case_name<RunMode>);

}  // namespace
}  // namespace mirt::test
