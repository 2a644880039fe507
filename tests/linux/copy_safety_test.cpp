// A replaced file is written beside its target and renamed over it: a run
// killed in the middle of a copy leaves the old file or the new one, never a
// torn one, and the next complete run leaves no temporary file behind.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "linux/staged_run.h"
#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

TEST_F(MirrorTest, AKilledCopyLeavesTheOldFileWholeAndTheNextRunFinishes) {
  const std::string big(4 << 20, 'n');
  write_file(src / "big", big);
  write_file(bak / "big", "old contents");
  write_file(src / "small", "s");
  // The file-size limit stops the engine with SIGXFSZ in the middle of the big copy.
  const ProcessResult killed =
      run_process({"prlimit", "--fsize=1048576", engine_program(), arg(src), arg(bak), "restore"});
  EXPECT_EQ(killed.status, 128 + SIGXFSZ) << killed.err;
  EXPECT_EQ(read_file(bak / "big"), "old contents");

  const ProcessResult finished = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(snapshot(src), snapshot(bak)) << "a temporary file was left behind";
}

TEST_F(MirrorTest, AReadOnlyBackupFileIsReplacedAndKeepsTheSourceMode) {
  write_file(src / "f", "new");
  write_file(bak / "f", "old!");
  fs::permissions(src / "f", fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(bak / "f", fs::perms::owner_read);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(bak / "f"), "new");
  EXPECT_EQ(fs::status(bak / "f").permissions(), fs::perms::owner_read | fs::perms::group_read);
}

TEST_F(MirrorTest, OwnerModeAndNanosecondTimeAreKeptSoTheNextRunCopiesNothing) {
  write_file(src / "d" / "f", "f");
  ASSERT_EQ(chown((src / "d" / "f").c_str(), 1234, 5678), 0);
  fs::permissions(src / "d", fs::perms::owner_all | fs::perms::group_read);
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  struct stat copied;
  ASSERT_EQ(stat((bak / "d" / "f").c_str(), &copied), 0);
  EXPECT_EQ(copied.st_uid, 1234u);
  EXPECT_EQ(copied.st_gid, 5678u);
  EXPECT_EQ(snapshot(src), snapshot(bak));
  const ProcessResult again = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(again.out, "") << "an unchanged tree was copied again";
}

class KilledFirstBackupTest : public MirrorTest, public testing::WithParamInterface<RunMode> {};

// A directory is made private while it is filled and gets its own mode,
// owner and time once it is full; a run killed in between must not leave
// it private for ever.
TEST_P(KilledFirstBackupTest, TheNextRunGivesDirectoriesTheirModeOwnerAndTime) {
  write_file(src / "d" / "big", std::string(4 << 20, 'n'));
  write_file(src / "d" / "e" / "small", "s");
  for (const fs::path& dir : {src / "d" / "e", src / "d"}) {
    ASSERT_EQ(chown(dir.c_str(), 1234, 5678), 0);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_exec);
    set_local_time(dir, 2021, 3, 4, 5, 6, 7);
  }
  const ProcessResult killed = run_process({"prlimit", "--fsize=1048576", engine_program(), arg(src), arg(bak)});
  ASSERT_EQ(killed.status, 128 + SIGXFSZ) << killed.err;
  ASSERT_EQ(fs::status(bak / "d").permissions(), fs::perms::owner_all) << "the kill came too late to show anything";

  const ProcessResult next = mirt(in_mode({arg(src), arg(bak)}, GetParam()));
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
  for (const char* dir : {"d", "d/e"}) {
    struct stat want, have;
    ASSERT_EQ(stat((src / dir).c_str(), &want), 0);
    ASSERT_EQ(stat((bak / dir).c_str(), &have), 0);
    EXPECT_EQ(have.st_uid, 1234u) << dir;
    EXPECT_EQ(have.st_gid, 5678u) << dir;
    EXPECT_EQ(have.st_mtim.tv_sec, want.st_mtim.tv_sec) << dir;
    EXPECT_EQ(have.st_mtim.tv_nsec, want.st_mtim.tv_nsec) << dir;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, KilledFirstBackupTest, testing::ValuesIn(kRunModes), case_name<RunMode>);

// Killed at once, part of the way through its removals, the run's log still
// names every entry it removed, and at most one more it was about to.
TEST_F(MirrorTest, AKilledRunsLogNamesEveryEntryItRemoved) {
  fs::create_directories(src / "stale");
  for (int i = 0; i < 2000; ++i) write_file(bak / "stale" / ("f" + std::to_string(i)), "gone from the source");
  const ProcessResult killed =
      mirt_staged({arg(src), arg(bak), "restore"}, "stat", 500, arg(src / "stale") + "/", "kill -KILL $PPID");
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  std::set<std::string> named;
  for (const std::string& line : removal_lines(killed.out)) named.insert(line);
  int removed = 0, named_but_there = 0;
  for (int i = 0; i < 2000; ++i) {
    const fs::path file = bak / "stale" / ("f" + std::to_string(i));
    const bool is_named = named.count("rm file: " + arg(file) + " ") > 0;
    if (!fs::exists(file)) {
      ++removed;
      EXPECT_TRUE(is_named) << file << " was removed without a line";
    } else if (is_named) {
      ++named_but_there;
    }
  }
  EXPECT_GT(removed, 0) << "the run was killed before it removed anything";
  EXPECT_LT(removed, 2000) << "the run was killed after its removals";
  EXPECT_LE(named_but_there, 1);
}

// An interrupted run's temporary file or link is the engine's own: the next
// run removes it without a removal line or a count. A user's file that only
// looks like one is an entry like any other.
TEST_F(MirrorTest, ALeftoverTemporaryFileGoesWithoutARemovalLine) {
  write_file(src / "a.txt", "a");
  write_file(bak / "a.txt", "a");
  fs::last_write_time(bak / "a.txt", fs::last_write_time(src / "a.txt"));
  write_file(bak / ".mirt-4242-17.tmp", "half a copy");
  write_file(bak / "sub" / ".mirt-4242-probe3.tmp", "");
  fs::create_symlink(".mirt-4242-probe4.tmp", bak / ".mirt-4242-probe4.tmp");
  fs::create_symlink("a.txt", bak / "sub" / ".mirt-4242-18.tmp");
  fs::create_directories(src / "sub");
  write_file(bak / ".mirt-notes.tmp", "the user's");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm file: " + arg(bak / ".mirt-notes.tmp") + " "});
  const RunErrors err = split_run_line(result.err);
  ASSERT_TRUE(err.totals) << result.err;
  EXPECT_EQ(err.totals->removed, 1u);
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

}  // namespace
}  // namespace mirt::test
