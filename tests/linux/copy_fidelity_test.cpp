// What a copy keeps besides the bytes, and what it makes of a source that is
// being written while it is read: extended attribute lists of any size,
// holes, and a file truncated or growing mid-copy.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "linux/staged_run.h"
#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

class TmpfsTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root);
    if (mount("tmpfs", root.c_str(), "tmpfs", 0, "size=16m") != 0)
      GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount2(root.c_str(), MNT_DETACH);
  }
  TempTree tree;
  fs::path root = tree / "t";
  bool mounted = false;
};

// 400 names of 30 bytes and more: a list far past the 4 KiB a first guess holds.
TEST_F(TmpfsTest, FourHundredExtendedAttributesAreAllCopied) {
  const fs::path src = root / "src", bak = root / "bak";
  write_file(src / "f", "f");
  for (int i = 0; i < 400; ++i) {
    const std::string name = "user.an-attribute-of-this-file-" + std::to_string(i);
    const std::string value = "value " + std::to_string(i);
    if (setxattr((src / "f").c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
      GTEST_SKIP() << "this tmpfs keeps no user attributes: " << std::strerror(errno);
  }
  ASSERT_GT(listxattr((src / "f").c_str(), nullptr, 0), 4096);
  const ProcessResult result = mirt({arg(src), arg(bak)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(listxattr((bak / "f").c_str(), nullptr, 0), listxattr((src / "f").c_str(), nullptr, 0));
  for (int i = 0; i < 400; i += 57) {
    const std::string name = "user.an-attribute-of-this-file-" + std::to_string(i);
    char value[64] = {};
    ASSERT_GT(getxattr((bak / "f").c_str(), name.c_str(), value, sizeof value - 1), 0) << name;
    EXPECT_EQ(std::string(value), "value " + std::to_string(i));
  }
}

// Disk blocks a file holds, in bytes.
long long allocated(const fs::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) * 512 : -1;
}

TEST_F(MirrorTest, ASparseFileStaysSparse) {
  const fs::path file = src / "sparse";
  {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string data(4096, 'd');
    ASSERT_EQ(pwrite(fd, data.data(), data.size(), 0), 4096);
    ASSERT_EQ(pwrite(fd, data.data(), data.size(), 32 << 20), 4096);
    ASSERT_EQ(ftruncate(fd, 64 << 20), 0);  // a hole at the end too
    close(fd);
  }
  if (allocated(file) >= (1 << 20)) GTEST_SKIP() << "this file system makes no holes";
  const ProcessResult result = mirt({arg(src), arg(bak)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fs::file_size(bak / "sparse"), 64u << 20);
  EXPECT_LT(allocated(bak / "sparse"), 1 << 20) << "the holes were filled in";
  EXPECT_EQ(read_file(bak / "sparse"), read_file(file));
}

// After its first chunk is copied the source is cut short: the copy is made
// again from what the file now holds, and nothing of the old bytes remains.
TEST_F(MirrorTest, ASourceTruncatedWhileItIsCopiedIsCopiedAgain) {
  write_file(src / "big", std::string(4 << 20, 'n'));
  write_file(bak / "big", "old");
  const std::string big = arg(src / "big");
  const ProcessResult result =
      mirt_staged({arg(src), arg(bak), "restore"}, "copy_file_range", 1, "*", "truncate -s 1000 '" + big + "'");
  EXPECT_EQ(fs::file_size(src / "big"), 1000u) << "the file was not truncated during the run";
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

TEST_F(MirrorTest, ASourceThatKeepsChangingIsNotKeptAndIsReported) {
  write_file(src / "log", std::string(1 << 20, 'n'));
  write_file(bak / "log", "old");
  write_file(src / "other", "o");
  const std::string log = arg(src / "log");
  const ProcessResult result =
      mirt_staged({arg(src), arg(bak), "restore"}, "copy_file_range", 0, "*", "printf x >> '" + log + "'");
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("copy(" + log + "): the file kept changing while it was copied"), std::string::npos)
      << result.err;
  EXPECT_EQ(read_file(bak / "log"), "old");
  EXPECT_EQ(read_file(bak / "other"), "o") << "the run did not go on";
}

// A writer that puts the modification time back, as some tools do after an
// in-place rewrite: the size and time say nothing changed, the change time
// does. `times` is how many of the copy's reads the rewrite follows (0: all).
class RewrittenInPlaceTest : public MirrorTest {
 protected:
  ProcessResult run_with_rewrite(int times) {
    write_file(src / "db", std::string(4 << 20, 'o'));
    write_file(bak / "db", "old");
    const std::string db = arg(src / "db"), stamp = arg(tree.root() / "stamp");
    write_file(tree.root() / "stamp", "");
    fs::last_write_time(tree.root() / "stamp", fs::last_write_time(src / "db"));
    const std::string rewrite = "printf NEW | dd of='" + db + "' conv=notrunc status=none && printf END | dd of='" + db +
                                "' bs=1 seek=" + std::to_string((4 << 20) - 3) +
                                " conv=notrunc status=none && touch -r '" + stamp + "' '" + db + "'";
    ProcessResult result = mirt_staged({arg(src), arg(bak), "restore"}, "copy_file_range", times, "*", rewrite);
    new_content = "NEW" + std::string((4 << 20) - 6, 'o') + "END";
    return result;
  }
  std::string new_content;
};

TEST_F(RewrittenInPlaceTest, IsCopiedAgainAsItNowIs) {
  const ProcessResult result = run_with_rewrite(1);
  ASSERT_EQ(read_file(src / "db"), new_content) << "the source was not rewritten during the run";
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(bak / "db"), new_content) << "the backup holds another version than the source's";
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

TEST_F(RewrittenInPlaceTest, ThatKeepsBeingRewrittenIsNotKeptAndIsReported) {
  const ProcessResult result = run_with_rewrite(0);
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("the file kept changing while it was copied"), std::string::npos) << result.err;
  EXPECT_EQ(read_file(bak / "db"), "old");
}

}  // namespace
}  // namespace mirt::test
