// Both run modes end to end on real trees: what is copied, what is removed,
// what the log says, and the same-file decision that drives it all.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

TEST_F(MirrorTest, FirstBackupCopiesEverythingHiddenAndEmptyIncluded) {
  write_file(src / "a.txt", "a");
  write_file(src / ".hidden" / "h.txt", "h");
  write_file(src / "deep" / "er" / "d.txt", "d");
  fs::create_directories(src / "empty");
  const ProcessResult result = mirt({arg(src), arg(bak)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
  EXPECT_NE(result.out.find(arg(src / "a.txt") + " -> " + arg(bak / "a.txt")), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("3 File(s) copied"), std::string::npos) << result.out;
}

TEST_F(MirrorTest, RestoreBringsChangesAcrossAndPrunesWhatTheSourceLost) {
  write_file(src / "keep.txt", "same");
  write_file(src / "change.txt", "old");
  write_file(src / "gone.txt", "x");
  write_file(src / "old" / "inner" / "o.txt", "o");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);

  write_file(src / "change.txt", "newer text");
  write_file(src / "added" / "n.txt", "n");
  fs::remove(src / "gone.txt");
  fs::remove_all(src / "old");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
  // One line per removal; the children of a removed directory get none.
  EXPECT_EQ(removal_lines(result.out),
            (std::vector<std::string>{"rm file: " + arg(bak / "gone.txt") + " ", "rm dir: " + arg(bak / "old") + " "}));
  EXPECT_EQ(result.out.find("keep.txt"), std::string::npos) << "an unchanged file was copied";
}

// Each run ends by saying on standard error what it did: a first backup,
// the next backup after changes, and one with nothing to do.
TEST_F(MirrorTest, EveryRunEndsWithWhatItCopiedRemovedAndFailed) {
  struct Step {
    const char* name;
    std::vector<std::string> words;
    RunTotals totals;
  };
  write_file(src / "a.txt", "a");
  write_file(src / "deep" / "d.txt", "dd");
  write_file(src / "gone.txt", "gone");
  write_file(src / "old" / "o1.txt", "o");
  write_file(src / "old" / "o2.txt", "o");
  fs::create_directories(src / "empty");
  const Step steps[] = {
      {"first backup", {}, {5, 9, 0, 0}},
      {"changed", {"restore"}, {1, 10, 4, 0}},  // gone.txt, and old with the two files it held
      {"unchanged", {"restore"}, {0, 0, 0, 0}},
  };
  for (const Step& step : steps) {
    if (std::string(step.name) == "changed") {
      write_file(src / "deep" / "d.txt", "ten bytes!");
      fs::remove(src / "gone.txt");
      fs::remove_all(src / "old");
    }
    std::vector<std::string> args{arg(src), arg(bak)};
    args.insert(args.end(), step.words.begin(), step.words.end());
    const ProcessResult result = mirt(args);
    EXPECT_EQ(result.status, 0) << step.name << "\n" << result.err;
    const RunErrors err = split_run_line(result.err);
    EXPECT_EQ(err.totals, step.totals) << step.name << "\n" << result.err;
    EXPECT_EQ(err.before, "") << step.name;
    EXPECT_EQ(result.out.find("mirt: copied"), std::string::npos) << result.out;
  }
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

TEST_F(MirrorTest, DotNamesOtherThanDotAndDotDotAreOrdinaryEntries) {
  write_file(src / ".x" / "a", "a");
  write_file(src / "..x", "b");
  write_file(bak / ".y", "stale");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm file: " + arg(bak / ".y") + " "});
}

// The first backup replaces only what is older than its source. A backup
// file newer than its source stays, and the run names and counts it, since
// the backup then holds another version than the source; that is the rule
// working, not a failure. A file of the source's time and size is its copy.
// A restore then gives the newer files the source's version.
enum class BackupAge { newer, older, same };

struct BackupFile {
  const char* path;
  BackupAge age;
};

struct KeptNewerCase {
  const char* name;
  std::vector<BackupFile> files;
  friend void PrintTo(const KeptNewerCase& c, std::ostream* os) { *os << c.name; }
};

class KeptNewerTest : public MirrorTest, public testing::WithParamInterface<KeptNewerCase> {};

TEST_P(KeptNewerTest, FirstBackupNamesAndCountsTheNewerFilesItKeeps) {
  const std::string source_text = "the source's version";
  // Of another size than the source's, as a newer or older version mostly is.
  const std::string other_text = "another version, of another size";
  const std::string same_size_text(source_text.size(), 'x');
  std::vector<std::string> kept;
  RunTotals totals;
  for (const BackupFile& file : GetParam().files) {
    write_file(src / file.path, source_text);
    set_local_time(src / file.path, 2022, 3, 1, 12, 0, 0);
    write_file(bak / file.path, file.age == BackupAge::same ? same_size_text : other_text);
    const int year = file.age == BackupAge::newer ? 2023 : file.age == BackupAge::older ? 2021 : 2022;
    set_local_time(bak / file.path, year, 3, 1, 12, 0, 0);
    if (file.age == BackupAge::newer) {
      kept.push_back(arg(bak / file.path));
      ++totals.kept_newer;
    } else if (file.age == BackupAge::older) {
      ++totals.files;
      totals.bytes += source_text.size();
    }
  }
  const ProcessResult result = mirt({arg(src), arg(bak)});
  EXPECT_EQ(result.status, 0) << result.err;
  const RunErrors err = split_run_line(result.err);
  EXPECT_EQ(err.totals, totals) << result.err;
  EXPECT_EQ(err.before, "") << result.err;
  std::vector<std::string> named = kept_newer_lines(result.out);
  std::sort(named.begin(), named.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(named, kept) << result.out;
  for (const BackupFile& file : GetParam().files) {
    const std::string want = file.age == BackupAge::newer  ? other_text
                             : file.age == BackupAge::same ? same_size_text
                                                           : source_text;
    EXPECT_EQ(read_file(bak / file.path), want) << file.path;
  }
  // What the run told the user to do brings the newer files in line; one of
  // the source's time and size stays, as it counts as unchanged.
  const ProcessResult restore = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(restore.status, 0) << restore.err;
  for (const BackupFile& file : GetParam().files)
    EXPECT_EQ(read_file(bak / file.path), file.age == BackupAge::same ? same_size_text : source_text) << file.path;
}

INSTANTIATE_TEST_SUITE_P(
    Ages, KeptNewerTest,
    testing::Values(KeptNewerCase{"backup_newer", {{"f.txt", BackupAge::newer}}},
                    KeptNewerCase{"backup_older", {{"f.txt", BackupAge::older}}},
                    KeptNewerCase{"same_time_and_size", {{"f.txt", BackupAge::same}}},
                    KeptNewerCase{"several_in_subfolders",
                                  {{"a/one.txt", BackupAge::newer},
                                   {"a/deeper/two.txt", BackupAge::newer},
                                   {"b/three.txt", BackupAge::newer},
                                   {"b/older.txt", BackupAge::older},
                                   {"c/same.txt", BackupAge::same},
                                   {"top.txt", BackupAge::older}}}),
    case_name<KeptNewerCase>);

// One tree cannot be its own backup: refused, and nothing changes.
TEST_F(MirrorTest, SameDirectoryTwiceChangesNothing) {
  write_file(src / "f.txt", "f");
  const auto before = snapshot(src);
  const ProcessResult result = mirt({arg(src), arg(src), "restore"});
  EXPECT_EQ(result.status, 255) << result.err;
  EXPECT_EQ(result.err.rfind("mirt: to_dir " + arg(src) + " is from_dir ", 0), 0u) << result.err;
  EXPECT_EQ(snapshot(src), before);
  EXPECT_EQ(result.out, "");
}

// The decision is made on the last-write time in two-second steps of local
// time and on the full size; contents are never read.
struct SameFileCase {
  const char* name;
  int source_second, backup_second;
  std::string source_text, backup_text;
  int source_year = 2024;
  bool copied;
  friend void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }
};

class SameFileTest : public MirrorTest, public testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFileTest, DecidesWhetherTheFileIsCopied) {
  const SameFileCase& c = GetParam();
  write_file(src / "f", c.source_text);
  write_file(bak / "f", c.backup_text);
  set_local_time(src / "f", c.source_year, 6, 1, 12, 30, c.source_second);
  set_local_time(bak / "f", c.source_year, 6, 1, 12, 30, c.backup_second);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(bak / "f"), c.copied ? c.source_text : c.backup_text);
}

INSTANTIATE_TEST_SUITE_P(
    Decisions, SameFileTest,
    testing::Values(SameFileCase{"same_time_and_size_other_contents", 10, 10, "aaaa", "bbbb", 2024, false},
                    SameFileCase{"same_two_second_step", 10, 11, "aaaa", "bbbb", 2024, false},
                    SameFileCase{"next_two_second_step", 11, 12, "aaaa", "bbbb", 2024, true},
                    SameFileCase{"backup_newer", 10, 40, "aaaa", "bbbb", 2024, true},
                    SameFileCase{"backup_older", 40, 10, "aaaa", "bbbb", 2024, true},
                    SameFileCase{"size_differs", 10, 10, "aaaa", "bbbbb", 2024, true},
                    // Outside the DOS range times are compared exactly, not by two-second steps.
                    SameFileCase{"before_the_dos_epoch_same_time", 10, 10, "aaaa", "bbbb", 1975, false},
                    SameFileCase{"before_the_dos_epoch_one_second_apart", 10, 11, "aaaa", "bbbb", 1975, true},
                    SameFileCase{"after_the_dos_range_same_time", 10, 10, "aaaa", "bbbb", 2110, false}),
    case_name<SameFileCase>);

// Sizes are compared in full: a size that differs by exactly 4 GiB must not
// pass for the same in its low 32 bits, or the backup would stay stale.
TEST_F(MirrorTest, SizesThatDifferByFourGibibytesAreDifferent) {
  write_file(src / "f", "abcd");
  write_file(bak / "f", "");
  fs::resize_file(bak / "f", (std::uintmax_t{1} << 32) + 4);  // sparse: costs no disk
  set_local_time(src / "f", 2024, 6, 1, 12, 0, 0);
  set_local_time(bak / "f", 2024, 6, 1, 12, 0, 0);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fs::file_size(bak / "f"), 4u);
}

// Files unpacked with zero times and reproducible build trees are dated 1970:
// a run over them must converge like any other.
TEST_F(MirrorTest, AFileOutsideTheDosRangeIsCopiedOnceThenNeverAgain) {
  write_file(src / "old", "x");
  set_local_time(src / "old", 1975, 6, 1, 12, 0, 0);
  write_file(src / "far", "y");
  set_local_time(src / "far", 2110, 6, 1, 12, 0, 0);
  const ProcessResult first = mirt({arg(src), arg(bak), "restore"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(copy_and_removal_lines(first.out).size(), 2u) << first.out;
  for (int run = 0; run < 2; ++run) {
    const ProcessResult again = mirt({arg(src), arg(bak), "restore"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "") << "run " << run;
  }
}

// An entry of another kind in the backup is removed, announced, and the
// source's entry copied in its place, all in one run.
TEST_F(MirrorTest, SourceDirectoryWhereTheBackupHasAFileIsMirroredInOneRun) {
  write_file(src / "n" / "inside.txt", "i");
  write_file(bak / "n", "a file");
  const ProcessResult first = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(removal_lines(first.out), std::vector<std::string>{"rm file: " + arg(bak / "n") + " "});
  EXPECT_EQ(snapshot(src), snapshot(bak));
  const ProcessResult again = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "");
}

TEST_F(MirrorTest, SourceFileWhereTheBackupHasADirectoryIsMirroredInOneRun) {
  write_file(src / "n", "a file");
  write_file(bak / "n" / "child.txt", "c");
  const ProcessResult first = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(removal_lines(first.out), std::vector<std::string>{"rm dir: " + arg(bak / "n") + " "});
  EXPECT_EQ(snapshot(src), snapshot(bak));
  const ProcessResult again = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "");
}

}  // namespace
}  // namespace mirt::test
