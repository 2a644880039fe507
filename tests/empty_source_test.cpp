// An empty source is most often one that is not there (a stick not mounted
// leaves an empty mount point): mirrored, it would empty the backup. The
// engine refuses it over a backup that holds entries, in every mode, and
// runs as usual when there is nothing to lose.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

class EmptySourceTest : public MirrorTest, public testing::WithParamInterface<RunMode> {};

TEST_P(EmptySourceTest, OverABackupThatHoldsEntriesIsRefusedAndRemovesNothing) {
  write_file(bak / "old.txt", "backup");
  write_file(bak / "inner" / "x.txt", "x");
  fs::create_directories(bak / "empty_dir");
  const auto before = snapshot(tree.root());

  const ProcessResult result = mirt(in_mode({arg(src), arg(bak)}, GetParam()));

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("mirt: from_dir " + arg(src) + " is empty and to_dir " + arg(bak) +
                                 " is not: nothing was copied or removed.",
                             0),
            0u)
      << result.err;
  EXPECT_NE(result.err.find("To empty the backup on purpose, delete what it holds by hand."),
            std::string::npos)
      << result.err;
  EXPECT_EQ(snapshot(tree.root()), before) << "the refused run changed something";
}

TEST_P(EmptySourceTest, AnEmptyDirectoryInTheBackupCountsAsAnEntry) {
  fs::create_directories(bak / "only_a_folder");
  const ProcessResult result = mirt(in_mode({arg(src), arg(bak)}, GetParam()));
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_TRUE(fs::is_directory(bak / "only_a_folder"));
}

struct QuietDestination {
  const char* name;
  bool exists;  // an empty directory when true, nothing at all when false
  friend void PrintTo(const QuietDestination& d, std::ostream* os) { *os << d.name; }
};

class EmptySourceOverNothingTest
    : public testing::TestWithParam<std::tuple<RunMode, QuietDestination>> {};

TEST_P(EmptySourceOverNothingTest, IsAnOrdinaryRun) {
  const auto& [mode, destination] = GetParam();
  TempTree tree;
  fs::create_directories(tree / "src");
  if (destination.exists) fs::create_directories(tree / "bak");

  const ProcessResult result = mirt(in_mode({arg(tree / "src"), arg(tree / "bak")}, mode));

  EXPECT_EQ(result.status, 0) << result.err;
  if (is_preview(mode)) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(split_preview(result.out).summary,
              "preview: copy 0 files (0 bytes), remove 0 of 0 entries, overwrite 0 newer files");
  } else {
    const RunErrors err = split_run_line(result.err);
    EXPECT_EQ(err.before, "");
    EXPECT_EQ(err.totals, RunTotals{}) << result.err;
    EXPECT_TRUE(fs::is_directory(tree / "bak"));
    EXPECT_TRUE(fs::is_empty(tree / "bak"));
  }
}

std::string mode_over_destination(
    const testing::TestParamInfo<std::tuple<RunMode, QuietDestination>>& case_info) {
  return std::string(std::get<0>(case_info.param).name) + "_over_" + std::get<1>(case_info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Modes, EmptySourceTest, testing::ValuesIn(kModesAndPreview),
                         case_name<RunMode>);

INSTANTIATE_TEST_SUITE_P(
    Modes, EmptySourceOverNothingTest,
    testing::Combine(testing::ValuesIn(kModesAndPreview),
                     testing::Values(QuietDestination{"empty", true},
                                     QuietDestination{"missing", false})),
    mode_over_destination);

TEST_F(MirrorTest, ASourceWithOnlyAnEmptyFolderIsNotEmpty) {
  fs::create_directories(src / "kept");
  write_file(bak / "old.txt", "backup");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::is_directory(bak / "kept"));
  EXPECT_FALSE(fs::exists(bak / "old.txt"));
}

// Only at a volume's root is that folder the volume's: elsewhere it is an
// entry like any other (tests/windows/volume_folders_test.cpp and
// tests/linux/volume_folders_test.cpp stage the root).
TEST_F(MirrorTest, ASourceFolderHoldingOnlyASystemVolumeInformationFolderIsNotEmpty) {
  write_file(src / "System Volume Information" / "copied.txt", "c");
  write_file(bak / "old.txt", "backup");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(bak / "System Volume Information" / "copied.txt"), "c");
  EXPECT_FALSE(fs::exists(bak / "old.txt"));
}

}  // namespace
}  // namespace mirt::test
