// What an ordinary user's run does where access is refused. The engine runs
// without root here, since root reads and deletes regardless of permissions.

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/mirror_fixture.h"
#include "support/unprivileged.h"

namespace mirt::test {
namespace {

class PermissionTest : public MirrorTest {
 protected:
  // The qualified name is needed: inside the class an unqualified hand_over would find this member
  // and call itself forever.
  void hand_over() { mirt::test::hand_over(tree.root()); }
};

// Entries under a source directory the run cannot list are not taken as deleted: the run prints no
// removal, keeps their backup, reports the path with exit 1 and goes on with the rest.
TEST_F(PermissionTest, AnUnreadableSourceDirectoryKeepsItsBackup) {
  fs::create_directories(src / "locked");
  write_file(bak / "locked" / "a.txt", "backup of a locked file");
  write_file(src / "other.txt", "o");
  hand_over();
  fs::permissions(src / "locked", fs::perms::none);
  const ProcessResult result = mirt_as_nobody({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(bak / "locked" / "a.txt"), "backup of a locked file");
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{});
  EXPECT_NE(result.err.find(arg(src / "locked")), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
  EXPECT_EQ(read_file(bak / "other.txt"), "o") << "the rest of the run must go on";
}

// An unreadable source root ends the whole run with 255, unlike the per-entry failures above,
// which give 1.
TEST_F(PermissionTest, AnUnreadableSourceRootIsRefusedAndTheBackupStays) {
  write_file(bak / "a.txt", "a");
  hand_over();
  fs::permissions(src, fs::perms::none);
  const ProcessResult result = mirt_as_nobody({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 255);
  EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
  EXPECT_EQ(read_file(bak / "a.txt"), "a");
}

TEST_F(PermissionTest, AFileThatCannotBeDeletedIsAnnouncedKeptAndCounted) {
  fs::create_directories(src / "sub");
  write_file(bak / "sub" / "x.txt", "x");
  hand_over();
  // This runs after hand_over, so root's ownership of the directory is what stands when the engine
  // runs.
  ASSERT_EQ(chown((bak / "sub").c_str(), 0, 0), 0);  // nobody may not delete in it
  const ProcessResult result = mirt_as_nobody({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  // The removal is announced on stdout before the unlink is tried, so the line appears although
  // the file stays; the expected line ends with a space after the path.
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm file: " + arg(bak / "sub" / "x.txt") + " "});
  EXPECT_EQ(read_file(bak / "sub" / "x.txt"), "x");
  EXPECT_NE(result.err.find("unlink(" + arg(bak / "sub" / "x.txt") + "): Permission denied"), std::string::npos)
      << result.err;
}

// Both files are three bytes, so the copy is attempted; the open of the source fails and the old
// backup stays as it was.
TEST_F(PermissionTest, AnUnreadableSourceFileCountsAsChangedAndItsCopyFails) {
  write_file(src / "secret", "new");
  write_file(bak / "secret", "old");
  hand_over();
  fs::permissions(src / "secret", fs::perms::none);
  const ProcessResult result = mirt_as_nobody({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(bak / "secret"), "old");
  EXPECT_NE(result.err.find("open(" + arg(src / "secret") + "): Permission denied"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace mirt::test
