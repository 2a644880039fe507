// The files a restore copies one by one into directories the backup has are
// made durable together, by one sync of the backup's file system, before any
// of them is put in place: counted in system calls with strace, not timed.
// A failure of that sync keeps every old copy.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/strace_counts.h"

namespace mirt::test {
namespace {

constexpr int kDirectories = 20, kFilesEach = 10;

std::string file_name(int dir, int file) {
  return "d" + std::to_string(dir) + "/f" + std::to_string(file) + ".txt";
}

// A mirror of kDirectories * kFilesEach files whose every source file has
// since changed, so that a restore copies each into its existing directory.
class BatchedCopiesTest : public MirrorTest {
 protected:
  BatchedCopiesTest() {
    for (int d = 0; d < kDirectories; ++d)
      for (int f = 0; f < kFilesEach; ++f) {
        write_file(src / file_name(d, f), "new " + file_name(d, f));
        write_file(bak / file_name(d, f), "old");
        set_local_time(bak / file_name(d, f), 2020, 1, 1, 0, 0, 0);
      }
    // Else the prune may take a source directory changed as the run began
    // for one changed during it and bring it across again.
    wait_until_settled(src);
  }

  void expect_every_backup_file_old() {
    for (int d = 0; d < kDirectories; ++d)
      for (int f = 0; f < kFilesEach; ++f) EXPECT_EQ(read_file(bak / file_name(d, f)), "old") << file_name(d, f);
  }

  void expect_no_temporary_left() {
    for (const auto& entry : fs::recursive_directory_iterator(bak))
      EXPECT_EQ(entry.path().filename().string().find(".mirt-"), std::string::npos) << entry.path();
  }
};

TEST_F(BatchedCopiesTest, TwoHundredFileCopiesShareOneSyncAndKeepTheirLines) {
  constexpr int kCopies = kDirectories * kFilesEach;
  const fs::path counts = tree / "strace.txt";
  const ProcessResult result =
      run_process({"strace", "-f", "-c", "-o", arg(counts), engine_program(), arg(src), arg(bak), "restore"});
  if (result.status == 127 || !fs::exists(counts)) GTEST_SKIP() << "strace cannot run here: " << result.err;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));

  // Each copy is an operation of its own: its line, then its count.
  const std::vector<std::string> lines = lines_of(result.out);
  int copies = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(" -> ") == std::string::npos) continue;
    ++copies;
    ASSERT_LT(i + 1, lines.size()) << result.out;
    EXPECT_EQ(lines[i + 1], "1 File(s) copied") << result.out;
  }
  EXPECT_EQ(copies, kCopies) << result.out;

  const std::string summary = read_file(counts);
  std::map<std::string, long> calls = system_call_counts(summary);
  ASSERT_GT(calls["openat"], 0) << "strace's summary was not understood:\n" << summary;
  // One sync of each copy would be 200 of them.
  EXPECT_LE(calls["fdatasync"], 4) << summary;
  // The batch's, before its copies are renamed, and the closing one.
  EXPECT_GE(calls["syncfs"], 2) << summary;
}

TEST_F(BatchedCopiesTest, AFailedSyncOfTheBatchKeepsEveryOldCopy) {
  const ProcessResult result =
      run_process({"env", std::string("LD_PRELOAD=") + MIRT_FAULT_LIBRARY, "MIRT_FAULTS=syncfs 1 EIO /bak/d",
                   engine_program(), arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("syncfs(" + arg(bak / "d")), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Input/output error (the copies waiting for it were not put in place)"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find(" -> "), std::string::npos) << "a copy was said to be made:\n" << result.out;
  const RunErrors err = split_run_line(result.err);
  ASSERT_TRUE(err.totals) << result.err;
  EXPECT_EQ(err.totals->files, 0u) << result.err;
  expect_every_backup_file_old();
  expect_no_temporary_left();

  // Without the fault the next run brings every file across.
  const ProcessResult healed = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(healed.status, 0) << healed.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

}  // namespace
}  // namespace mirt::test
