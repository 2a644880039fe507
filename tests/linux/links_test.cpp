// Symbolic links are entries of their own: copied as links, judged by their
// own time and size, and never followed on the destination side, so nothing
// outside the backup is written or deleted through one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

class LinkTest : public MirrorTest {
 protected:
  LinkTest() : outside(tree / "outside") { write_file(outside / "precious.txt", "keep me"); }

  void expect_outside_untouched() {
    EXPECT_EQ(read_file(outside / "precious.txt"), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  }

  fs::path outside;
};

TEST_F(LinkTest, ASourceLinkIsCopiedAsALinkWithTheSameTarget) {
  fs::create_directory_symlink(outside, src / "to_outside");
  fs::create_symlink("missing-target", src / "dangling");
  for (const char* mode : {"", "restore"}) {
    std::vector<std::string> args{arg(src), arg(bak)};
    if (*mode) args.push_back(mode);
    const ProcessResult result = mirt(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(fs::read_symlink(bak / "to_outside"), outside);
    EXPECT_EQ(fs::read_symlink(bak / "dangling"), "missing-target");
  }
  expect_outside_untouched();
}

TEST_F(LinkTest, ALinkInTheBackupIsRemovedItselfNeverWhatItPointsTo) {
  write_file(src / "kept.txt", "an empty source is refused over a backup");
  fs::create_directory_symlink(outside, bak / "to_outside");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm file: " + arg(bak / "to_outside") + " "});
  EXPECT_FALSE(fs::exists(fs::symlink_status(bak / "to_outside")));
  expect_outside_untouched();
}

// The link is removed as a link and the directory copied in its place, in
// the same run; nothing is written through it.
TEST_F(LinkTest, ABackupLinkWhereTheSourceHasADirectoryIsNotWalkedInto) {
  write_file(src / "d" / "new.txt", "would land outside");
  fs::create_directory_symlink(outside, bak / "d");
  const ProcessResult first = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(removal_lines(first.out), std::vector<std::string>{"rm file: " + arg(bak / "d") + " "});
  expect_outside_untouched();
  EXPECT_EQ(snapshot(src), snapshot(bak));
  EXPECT_EQ(mirt({arg(src), arg(bak), "restore"}).out, "");
  expect_outside_untouched();
}

// A directory is kept only for a directory: one whose source became a
// link goes, and the next run copies the link.
TEST_F(LinkTest, ABackupDirectoryWhoseSourceBecameALinkIsReplacedByTheLink) {
  write_file(bak / "d" / "old.txt", "old");
  fs::create_directory_symlink(outside, src / "d");
  const ProcessResult first = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(removal_lines(first.out), std::vector<std::string>{"rm dir: " + arg(bak / "d") + " "}) << first.err;
  EXPECT_EQ(mirt({arg(src), arg(bak), "restore"}).status, 0);
  EXPECT_EQ(fs::read_symlink(bak / "d"), outside);
  expect_outside_untouched();
}

TEST_F(LinkTest, ALinkInsideARemovedDirectoryIsRemovedAsALink) {
  write_file(src / "kept.txt", "an empty source is refused over a backup");
  fs::create_directories(bak / "old");
  fs::create_directory_symlink(outside, bak / "old" / "to_outside");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(fs::exists(bak / "old"));
  expect_outside_untouched();
}

TEST_F(LinkTest, AFileAndALinkOfEqualTimeAndSizeAreNotTheSame) {
  write_file(src / "f", "12345");
  fs::create_symlink("abcde", bak / "f");  // a five-byte link
  struct stat file;
  ASSERT_EQ(stat((src / "f").c_str(), &file), 0);
  const struct timespec times[2] = {file.st_atim, file.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (bak / "f").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(fs::is_symlink(bak / "f"));
  EXPECT_EQ(read_file(bak / "f"), "12345");
}

// The two directories are the user's to name: a link given as either root is
// followed, as a user who typed it expects.
TEST_F(LinkTest, RootsNamedThroughLinksAreFollowed) {
  write_file(src / "a.txt", "a");
  write_file(bak / "stale.txt", "s");
  fs::create_directory_symlink(src, tree / "src_link");
  fs::create_directory_symlink(bak, tree / "bak_link");
  const ProcessResult result = mirt({arg(tree / "src_link"), arg(tree / "bak_link"), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
  expect_outside_untouched();
}

TEST_F(LinkTest, ASourceThatIsALinkLoopIsRefusedForWhatItIs) {
  fs::create_symlink(tree / "loop_b", tree / "loop_a");
  fs::create_symlink(tree / "loop_a", tree / "loop_b");
  write_file(bak / "kept.txt", "k");
  const ProcessResult result = mirt({arg(tree / "loop_a"), arg(bak), "restore"});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "mirt: from_dir cannot be listed: open(" + arg(tree / "loop_a") +
                            "): Too many levels of symbolic links\n");
  EXPECT_EQ(read_file(bak / "kept.txt"), "k");
}

}  // namespace
}  // namespace mirt::test
