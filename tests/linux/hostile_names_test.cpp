// Names and shapes that trip tools up: each is mirrored exactly, or refused
// for that entry alone with a message while the rest of the run goes on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

struct NameCase {
  const char* name;
  std::string entry;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class HostileNameTest : public MirrorTest, public testing::WithParamInterface<NameCase> {};

TEST_P(HostileNameTest, IsMirroredAndPrunedLikeAnyOther) {
  const std::string& entry = GetParam().entry;
  write_file(src / entry, "file");
  write_file(src / (entry + "d") / entry, "inside");
  write_file(src / "plain.txt", "p");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  EXPECT_EQ(snapshot(src), snapshot(bak));

  fs::remove(src / entry);
  fs::remove_all(src / (entry + "d"));
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
  EXPECT_NE(result.out.find("rm file: " + arg(bak / entry) + " \n"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNameTest,
    testing::Values(NameCase{"newline", "two\nlines"}, NameCase{"control_characters", "bell\a\x01\x1b[31m"},
                    NameCase{"leading_dash", "-rf"}, NameCase{"double_dash", "--help"},
                    NameCase{"invalid_utf8", "bad\xff\xfe\xc0"}, NameCase{"wildcards", "*?[a-z]"},
                    NameCase{"backslash_and_quotes", "a\\b\"c'"}, NameCase{"spaces", " lead and trail "},
                    NameCase{"longest_name", std::string(254, 'n')}),
    case_name<NameCase>);

// Builds a chain of directories under root whose full path reaches length
// `total` exactly when joined with the last name.
fs::path path_of_length(const fs::path& root, std::size_t total) {
  fs::path dir = root;
  while (total - dir.string().size() > 250) dir /= std::string(200, 'd');
  const std::size_t rest = total - dir.string().size() - 1;
  return dir / std::string(rest, 'f');
}

TEST_F(MirrorTest, PathsAtTheBufferLimitAreMirroredAndOneBeyondIsRefusedAlone) {
  const fs::path longest = path_of_length(src, 2047);
  write_file(longest, "fits");
  write_file(longest.string() + "x", "one too long");
  write_file(src / "plain.txt", "p");
  // With the directories already there the walk goes down to the long names
  // itself (a missing directory would be copied whole, long names and all).
  fs::create_directories(bak / fs::relative(longest.parent_path(), src));
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("join(" + arg(src) + "/"), std::string::npos) << result.err;
  EXPECT_EQ(read_file(bak / fs::relative(longest, src)), "fits");
  EXPECT_EQ(read_file(bak / "plain.txt"), "p");
  EXPECT_FALSE(fs::exists(bak / fs::relative(longest.string() + "x", src)));
}

// Made with descriptor-relative calls: such a tree cannot be named by one path.
void make_deep_tree(const fs::path& root, int levels) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  const std::string name(200, 'z');
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = child;
  }
  const int file = openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
  close(file);
  close(fd);
}

TEST_F(MirrorTest, ABackupTreeDeeperThanTheSystemPathLimitIsRemovedWhole) {
  make_deep_tree(bak, 25);  // over 5,000 bytes deep
  write_file(src / "plain.txt", "p");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

TEST_F(MirrorTest, ASourceTreeDeeperThanTheBuffersIsRefusedBelowTheLimitOnly) {
  make_deep_tree(src, 25);
  write_file(src / "plain.txt", "p");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("): longer than 2047 characters; left as it is"), std::string::npos) << result.err;
  EXPECT_EQ(read_file(bak / "plain.txt"), "p");
}

TEST_F(MirrorTest, ALinkLoopInTheSourceIsCopiedAsALink) {
  write_file(src / "d" / "f", "f");
  fs::create_directory_symlink("..", src / "d" / "loop");
  const ProcessResult result = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fs::read_symlink(bak / "d" / "loop"), "..");
  EXPECT_EQ(snapshot(src), snapshot(bak));
}

}  // namespace
}  // namespace mirt::test
