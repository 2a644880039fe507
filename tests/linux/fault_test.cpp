// One system call made to fail at a chosen moment of a real run. Whatever
// fails, the run goes on, the failure is reported with its path and reason,
// the exit status says so, no backup entry is removed because its source
// could not be looked up, and no file is left torn or under a temporary name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

struct FaultCase {
  const char* name;
  const char* faults;            // MIRT_FAULTS for the run
  std::string reported;          // a text standard error must hold, before the tree's path is put in
  std::vector<std::string> kept;  // backup entries the fault must leave in place
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class FaultTest : public MirrorTest, public testing::WithParamInterface<FaultCase> {
 protected:
  FaultTest() {
    write_file(src / "sub" / "a.txt", "new a");
    write_file(bak / "sub" / "a.txt", "old");
    set_local_time(bak / "sub" / "a.txt", 2020, 1, 1, 0, 0, 0);
    write_file(src / "z.txt", "z");
    write_file(src / "newdir" / "n.txt", "n");
    write_file(bak / "stale.txt", "stale");
    write_file(bak / "stale_dir" / "s.txt", "s");
    write_file(bak / "sub" / "only_in_bak.txt", "o");
  }

  ProcessResult mirt_with_faults(const char* faults) {
    const std::string preload = std::string("LD_PRELOAD=") + MIRT_FAULT_LIBRARY;
    const std::string chosen = std::string("MIRT_FAULTS=") + faults;
    return run_process({"env", preload, chosen, engine_program(), arg(src), arg(bak), "restore"});
  }
};

TEST_P(FaultTest, IsReportedAndCostsNoData) {
  const FaultCase& c = GetParam();
  const ProcessResult result = mirt_with_faults(c.faults);
  EXPECT_EQ(result.status, 1) << result.err;
  std::string reported = c.reported;
  for (std::size_t at; (at = reported.find("ROOT")) != std::string::npos;) reported.replace(at, 4, arg(tree.root()));
  EXPECT_NE(result.err.find(reported), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("mirt: "), std::string::npos) << "no closing count: " << result.err;
  for (const std::string& entry : c.kept) EXPECT_TRUE(fs::exists(bak / entry)) << entry << " was removed";

  const std::string a = read_file(bak / "sub" / "a.txt");
  EXPECT_TRUE(a == "old" || a == "new a") << "torn file: " << a;
  for (const auto& entry : fs::recursive_directory_iterator(bak))
    EXPECT_EQ(entry.path().filename().string().find(".mirt-"), std::string::npos) << entry.path();
  if (std::string(c.faults).find("stale") == std::string::npos) {
    EXPECT_FALSE(fs::exists(bak / "stale.txt")) << "the run did not go on to prune";
  }

  // Without the fault the next run mirrors completely.
  const ProcessResult healed = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(healed.status, 0) << healed.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

// One failure among many operations: counted once, and every other entry
// is still mirrored.
TEST_F(MirrorTest, AFailedOperationIsCountedAndTheRunGoesOn) {
  write_file(bak / "n" / "child.txt", "c");
  write_file(src / "a.txt", "a");
  write_file(src / "z.txt", "z");
  const ProcessResult result = run_process({"env", std::string("LD_PRELOAD=") + MIRT_FAULT_LIBRARY,
                                            "MIRT_FAULTS=unlink 1 EPERM /bak/n/child.txt", engine_program(),
                                            arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(bak / "a.txt"), "a");
  EXPECT_EQ(read_file(bak / "z.txt"), "z") << "the run stopped at the failure";
  // The count, then the closing line: the failed removal is not counted as one.
  const RunErrors err = split_run_line(result.err);
  EXPECT_EQ(err.totals, (RunTotals{2, 2, 0, 1})) << result.err;
  EXPECT_TRUE(err.before.ends_with("\nmirt: 1 operation failed\n")) << result.err;
}

// A disk that was full for a moment, or a quota reached and then freed: the
// copy is tried again after the prune and lands, and the run is no failure.
TEST_F(MirrorTest, ACopyThatFoundNoRoomOnceLandsOnItsSecondTry) {
  write_file(src / "a.txt", "a");
  write_file(src / "sub" / "b.txt", "bb");
  for (const char* error : {"ENOSPC", "EDQUOT"}) {
    fs::remove_all(bak);
    write_file(bak / "stale.txt", "stale");
    const ProcessResult result = run_process({"env", std::string("LD_PRELOAD=") + MIRT_FAULT_LIBRARY,
                                              std::string("MIRT_FAULTS=copy_file_range 1 ") + error, engine_program(),
                                              arg(src), arg(bak), "restore"});
    EXPECT_EQ(result.status, 0) << error << "\n" << result.err;
    EXPECT_EQ(snapshot(src), snapshot(bak)) << error;
    const RunErrors err = split_run_line(result.err);
    EXPECT_EQ(err.totals, (RunTotals{2, 3, 1, 0})) << error << "\n" << result.err;
    // The one tried again is said after the removal that came before it.
    const std::vector<std::string> lines = copy_and_removal_lines(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[1], "rm file: " + arg(bak / "stale.txt") + " ") << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FaultTest,
    testing::Values(
        FaultCase{"source_listing_cannot_open", "listing 1 EIO /src/sub", "open(ROOT/src/sub): Input/output error",
                  {"sub/a.txt"}},
        FaultCase{"source_listing_cannot_read", "getdents 1 EIO", "getdents64(ROOT/src): Input/output error", {}},
        FaultCase{"source_lookup_of_a_file", "stat 1 EIO /src/sub/only_in_bak",
                  "lstat(ROOT/src/sub/only_in_bak.txt): Input/output error", {"sub/only_in_bak.txt"}},
        FaultCase{"source_lookup_of_a_directory", "stat 1 EACCES /src/stale_dir",
                  "lstat(ROOT/src/stale_dir): Permission denied", {"stale_dir/s.txt"}},
        FaultCase{"source_file_cannot_open", "open 1 EACCES /src/z.txt", "open(ROOT/src/z.txt): Permission denied",
                  {}},
        // A disk that stays full: each copy is tried again after the prune, and fails again.
        FaultCase{"disk_full_in_kernel_copy", "copy_file_range 0 ENOSPC",
                  "copy(ROOT/bak/sub/a.txt): no room on the backup's medium: needs 5 bytes, ", {"sub/a.txt"}},
        FaultCase{"disk_full_in_plain_write", "copy_file_range 0 EXDEV;write 0 ENOSPC /bak/",
                  "copy(ROOT/bak/sub/a.txt): no room on the backup's medium: needs 5 bytes, ", {"sub/a.txt"}},
        FaultCase{"quota_exceeded", "copy_file_range 0 EDQUOT",
                  "copy(ROOT/bak/z.txt): no room on the backup's medium: needs 1 byte, ", {}},
        FaultCase{"source_read_fails", "copy_file_range 1 EXDEV;read 1 EIO", "read(ROOT/src/", {}},
        FaultCase{"rename_over_the_old_file", "rename 1 EACCES /bak/sub/a.txt",
                  "rename(ROOT/bak/sub/a.txt): Permission denied", {"sub/a.txt"}},
        FaultCase{"file_deletion", "unlink 1 EPERM /bak/stale.txt",
                  "unlink(ROOT/bak/stale.txt): Operation not permitted", {"stale.txt"}},
        FaultCase{"directory_removal", "rmdir 1 EBUSY stale_dir", "rmdir(ROOT/bak/stale_dir): Device or resource busy",
                  {"stale_dir"}},
        FaultCase{"directory_creation", "mkdir 1 EACCES /bak/newdir", "mkdir(ROOT/bak/newdir): Permission denied",
                  {}},
        // A copy whose data cannot be made durable is not put in place.
        FaultCase{"sync_of_a_single_copy", "fdatasync 1 EIO /bak/sub/", "fdatasync(ROOT/bak/sub/a.txt): Input/output error",
                  {"sub/a.txt"}},
        FaultCase{"sync_of_a_directory_copy", "syncfs 1 EIO /bak/newdir", "syncfs(ROOT/bak/newdir): Input/output error",
                  {}},
        // Exit 0 promises the backup is on disk: the closing sync decides it.
        FaultCase{"closing_sync", "syncfs 2 EIO /bak", "syncfs(ROOT/bak): Input/output error", {}}),
    case_name<FaultCase>);

}  // namespace
}  // namespace mirt::test
