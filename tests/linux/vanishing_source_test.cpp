// A source that goes away or changes while a run is going on: renamed,
// unmounted, a directory of it removed, a file swapped for a FIFO. The moment
// is staged exactly, between two calls of the real engine. A source that is
// no longer there lacks everything, and that must never be taken for
// absence: every backup file stays, and the run says so and ends with
// status 1.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "linux/staged_run.h"
#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

class VanishingSourceTest : public MirrorTest {
 protected:
  VanishingSourceTest() {
    for (int i = 0; i < 40; ++i) {
      write_file(src / "sub" / ("k" + std::to_string(i)), "kept " + std::to_string(i));
      write_file(src / ("top" + std::to_string(i)), "top");
    }
  }

  // Backs the source up, then gives the backup entries the source lacks, so
  // that an ordinary run would remove something.
  void back_up() {
    ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
    write_file(bak / "stale.txt", "stale");
    write_file(bak / "stale_dir" / "s", "s");
    write_file(bak / "sub" / "stale_inside", "stale");
    before = snapshot(bak);
  }

  void expect_backup_untouched(const ProcessResult& result, const fs::path& kept_dir) {
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{}) << result.out;
    EXPECT_NE(result.err.find("(nothing removed from " + arg(kept_dir) + ")"), std::string::npos) << result.err;
    EXPECT_EQ(snapshot(bak), before);
  }

  std::map<std::string, std::string> before;
};

class RenamedRootTest : public VanishingSourceTest, public testing::WithParamInterface<RunMode> {};

TEST_P(RenamedRootTest, KeepsEveryBackupFile) {
  back_up();
  write_file(src / "sub" / "k0", "changed, so there is a copy to fail");
  const std::vector<std::string> args = in_mode({arg(src), arg(bak)}, GetParam());
  const fs::path moved = tree / "moved";
  const ProcessResult result = mirt_staged(args, "stat", 1, arg(src) + "/", "mv '" + arg(src) + "' '" + arg(moved) + "'");
  ASSERT_TRUE(fs::exists(moved)) << "the source was not renamed during the run";
  expect_backup_untouched(result, bak);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenamedRootTest, testing::ValuesIn(kRunModes), case_name<RunMode>);

// Another directory takes the source's path just before the prune checks it,
// holding a subdirectory of the same name as one of the source's: its mode
// and time are no backup directory's.
struct TakeOver {
  const char* name;
  RunMode mode;
  int root_stats_before;  // stats of the root by its path before the prune's check
  friend void PrintTo(const TakeOver& t, std::ostream* os) { *os << t.name; }
};

const TakeOver kTakeOvers[] = {{"first_backup", {"first_backup", {}}, 2}, {"restore", {"restore", {"restore"}}, 0}};

class TakenOverRootTest : public VanishingSourceTest, public testing::WithParamInterface<TakeOver> {};

TEST_P(TakenOverRootTest, LendsNoBackupDirectoryItsModeOrTime) {
  back_up();
  const std::string s = arg(src);
  const std::string take_over = "mv '" + s + "' '" + arg(tree / "moved") + "' && mkdir -p '" + s +
                                "/sub' && chmod 700 '" + s + "' '" + s + "/sub' && touch -d 2001-01-01 '" + s +
                                "/sub' '" + s + "'";
  const ProcessResult result = mirt_staged(in_mode({s, arg(bak)}, GetParam().mode), "^stat",
                                           GetParam().root_stats_before + 1, s + "$", take_over);
  ASSERT_TRUE(fs::exists(tree / "moved")) << "the source was not taken over during the run";
  expect_backup_untouched(result, bak);
  EXPECT_NE(result.err.find("stat(" + s + "): another directory stands there now"), std::string::npos) << result.err;
  for (const fs::path& dir : {bak, bak / "sub"}) {
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
    EXPECT_NE(st.st_mode & 07777, 0700u) << dir << " took the other directory's mode";
    EXPECT_GT(st.st_mtim.tv_sec, 1000000000) << dir << " took the other directory's time";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, TakenOverRootTest, testing::ValuesIn(kTakeOvers), case_name<TakeOver>);

TEST_F(VanishingSourceTest, ASourceFileSystemUnmountedMidRunKeepsEveryBackupFile) {
  if (mount("tmpfs", src.c_str(), "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
  // The mount point itself holds other files: once the stick is gone, the
  // same paths read them, and they must not be copied either.
  for (int i = 0; i < 40; ++i) write_file(src / "sub" / ("k" + std::to_string(i)), "on the stick");
  back_up();
  const ProcessResult result =
      mirt_staged({arg(src), arg(bak), "restore"}, "stat", 3, arg(src) + "/", "umount -l '" + arg(src) + "'");
  const bool still_mounted = umount2(src.c_str(), MNT_DETACH) == 0;
  ASSERT_FALSE(still_mounted) << "the source was not unmounted during the run";
  expect_backup_untouched(result, bak);
}

// What becomes of src/sub just as the prune walk has taken hold of it, and
// what the run says of src/sub then.
struct SubdirectoryFate {
  const char* name;
  std::string (*command)(const std::string& sub);
  const char* reason;
  friend void PrintTo(const SubdirectoryFate& fate, std::ostream* os) { *os << fate.name; }
};

const SubdirectoryFate kFates[] = {
    {"removed", [](const std::string& sub) { return "rm -rf '" + sub + "'"; }, "No such file or directory"},
    // Another, empty, directory under the same name: it must not be taken
    // for the one held, whose entries the backup keeps.
    {"replaced", [](const std::string& sub) { return "mv '" + sub + "' '" + sub + ".moved' && mkdir '" + sub + "'"; },
     "another directory stands there now"},
};

class GoneSubdirectoryTest : public VanishingSourceTest, public testing::WithParamInterface<SubdirectoryFate> {};

TEST_P(GoneSubdirectoryTest, KeepsItsBackupAndTheRestOfTheRunGoesOn) {
  back_up();
  // The second opening of src/sub is the prune walk's hold.
  const ProcessResult result = mirt_staged({arg(src), arg(bak), "restore"}, "listing", 2, arg(src / "sub"),
                                           GetParam().command(arg(src / "sub")));
  ASSERT_FALSE(fs::exists(src / "sub" / "k0")) << "src/sub was not " << GetParam().name << " during the run";
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find(std::string(GetParam().reason) + " (nothing removed from " + arg(bak / "sub") + ")"),
            std::string::npos)
      << result.err;
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(fs::exists(bak / "sub" / ("k" + std::to_string(i)))) << i;
  EXPECT_TRUE(fs::exists(bak / "sub" / "stale_inside"));
  // The rest of the source is still there, and the rest of the run went on.
  std::vector<std::string> removed = removal_lines(result.out);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"rm dir: " + arg(bak / "stale_dir") + " ",
                                               "rm file: " + arg(bak / "stale.txt") + " "}));
}

INSTANTIATE_TEST_SUITE_P(Fates, GoneSubdirectoryTest, testing::ValuesIn(kFates), case_name<SubdirectoryFate>);

// Between the stat that found a regular file and the open that copies it, a
// FIFO takes its place: the open must not wait for a writer that never comes.
// The folder changed during the run, so before its prune it is brought
// across again, and the FIFO is made anew in the backup.
TEST_F(MirrorTest, AFileSwappedForAFifoBeforeItsCopyDoesNotStallTheRun) {
  write_file(src / "f", "new");
  write_file(bak / "f", "old!");
  write_file(src / "later", "l");
  const std::string f = arg(src / "f");
  // The second stat of src/f is the copier's own, just before it opens the file.
  const ProcessResult result =
      mirt_staged({arg(src), arg(bak), "restore"}, "stat", 2, f, "rm '" + f + "' && mkfifo '" + f + "'");
  ASSERT_TRUE(fs::is_fifo(src / "f")) << "the file was not swapped during the run";
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("open(" + f + "): no longer a regular file"), std::string::npos) << result.err;
  EXPECT_TRUE(fs::is_fifo(bak / "f")) << "the changed folder was not brought across again";
  EXPECT_EQ(read_file(bak / "later"), "l") << "the run did not go on";
}

// A directory new to the backup is copied as its listing says, each regular
// file opened with no look before. Once the first is open, every file of it
// is swapped for a FIFO: the others are refused at their open, without a
// wait, and the changed folder is brought across again.
TEST_F(MirrorTest, FilesSwappedForFifosWhileTheirDirectoryIsCopiedDoNotStallTheRun) {
  const std::vector<std::string> names{"a", "b", "c"};
  for (const std::string& name : names) write_file(src / "sub" / name, name);
  write_file(src / "later", "l");
  const std::string sub = arg(src / "sub");
  // With no workers the files are opened one after the other.
  const ProcessResult result =
      mirt_staged({arg(src), arg(bak), "restore"}, "open", 1, sub + "/",
                  "for f in '" + sub + "'/*; do rm \"$f\" && mkfifo \"$f\"; done", {"MIRT_WORKERS=0"});
  EXPECT_EQ(result.status, 1) << result.err;
  int refused = 0;
  for (const std::string& name : names) {
    ASSERT_TRUE(fs::is_fifo(src / "sub" / name)) << name << " was not swapped during the run";
    if (result.err.find("open(" + sub + "/" + name + "): no longer a regular file") != std::string::npos) ++refused;
    EXPECT_TRUE(fs::is_fifo(bak / "sub" / name)) << name << ": the changed folder was not brought across again";
  }
  EXPECT_EQ(refused, 2) << result.err;
  EXPECT_EQ(read_file(bak / "later"), "l") << "the run did not go on";
}

// Should the backup's FIFO ever be read as a file, the read must fail, not wait.
TEST_F(MirrorTest, ReadingAFifoInATestReturnsAtOnce) {
  ASSERT_EQ(mkfifo((bak / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(read_file(bak / "pipe"), "<" + (bak / "pipe").string() + " is not a regular file>");
}

}  // namespace
}  // namespace mirt::test
