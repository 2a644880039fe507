// What a copy keeps of each file, whichever way the copier saved calls on
// it: permission bits (set-id and sticky included), owner and group,
// extended attributes and the modification time to the nanosecond, into a
// fresh directory, an existing one, a set-group-id one and one with a
// default access list.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/copier.h"
#include "report.h"

namespace mirt {
namespace {

namespace fs = std::filesystem;

struct FileCase {
  const char* name;
  mode_t mode;
  uid_t uid;
  gid_t gid;
};

const FileCase kFiles[] = {
    {"plain", 0644, 0, 0},      {"private", 0600, 0, 0},   {"everyone", 0777, 0, 0},
    {"set-user", 04755, 0, 0},  {"set-group", 02750, 0, 0}, {"sticky", 01777, 0, 0},
    {"locked", 0000, 0, 0},     {"read-only", 0444, 0, 0},  {"someone", 0640, 1234, 5678},
    {"group only", 0644, 0, 4321},
};

// A default access list granting the owner all and nobody else anything.
std::vector<char> default_acl() {
  std::vector<char> acl;
  auto add = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.push_back(static_cast<char>(v >> (8 * i)));
  };
  add(2, 4);  // version
  for (std::uint32_t tag : {0x01u, 0x04u, 0x20u}) {
    add(tag, 2);
    add(tag == 0x01u ? 7 : 0, 2);
    add(0xffffffffu, 4);
  }
  return acl;
}

class CopierMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of other owners";
    char name[] = "/tmp/mirt-copy-XXXXXX";
    root_ = mkdtemp(name);
    long n = 0;
    for (const char* dir : {"/src", "/src/inner"}) {
      fs::create_directories(root_ + dir);
      for (const FileCase& c : kFiles) {
        const std::string path = root_ + dir + "/" + c.name;
        std::ofstream(path) << "contents of " << c.name;
        setxattr(path.c_str(), "user.note", c.name, std::char_traits<char>::length(c.name), 0);
        ASSERT_EQ(chown(path.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        const struct timespec times[2] = {{1'500'000'000, 0}, {1'600'000'000 + n++, 123'456'789}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
      }
    }
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Every file of the source below `from` has its twin below `to`.
  void expect_kept(const std::string& from, const std::string& to, const std::string& where) {
    for (const FileCase& c : kFiles) {
      const std::string a = from + "/" + c.name, b = to + "/" + c.name;
      struct stat s {}, d {};
      ASSERT_EQ(lstat(a.c_str(), &s), 0) << a;
      ASSERT_EQ(lstat(b.c_str(), &d), 0) << where << ": " << c.name << " not copied";
      EXPECT_EQ(d.st_mode, s.st_mode) << where << ": " << c.name;
      EXPECT_EQ(d.st_uid, s.st_uid) << where << ": " << c.name;
      EXPECT_EQ(d.st_gid, s.st_gid) << where << ": " << c.name;
      EXPECT_EQ(d.st_size, s.st_size) << where << ": " << c.name;
      EXPECT_EQ(d.st_mtim.tv_sec, s.st_mtim.tv_sec) << where << ": " << c.name;
      EXPECT_EQ(d.st_mtim.tv_nsec, s.st_mtim.tv_nsec) << where << ": " << c.name;
      char note[64] = {};
      EXPECT_EQ(getxattr(b.c_str(), "user.note", note, sizeof note - 1), static_cast<ssize_t>(std::char_traits<char>::length(c.name)))
          << where << ": " << c.name;
      EXPECT_STREQ(note, c.name) << where << ": " << c.name;
    }
  }

  std::string root_;
};

TEST_F(CopierMetadataTest, EveryWayOfCopyingKeepsTheFilesMetadata) {
  const std::string src = root_ + "/src";
  // Destinations that the copier makes itself, and ones that are there.
  fs::create_directories(root_ + "/existing/inner");
  fs::create_directories(root_ + "/setgid/inner");
  for (const char* d : {"/setgid", "/setgid/inner"}) {
    ASSERT_EQ(chown((root_ + d).c_str(), 0, 999), 0);
    ASSERT_EQ(chmod((root_ + d).c_str(), 02775), 0);
  }
  // A first backup leaves a destination file that is newer than its source.
  fs::create_directories(root_ + "/newer");
  std::ofstream(root_ + "/newer/plain") << "newer text";
  const struct timespec later[2] = {{2'000'000'000, 0}, {2'000'000'000, 0}};
  utimensat(AT_FDCWD, (root_ + "/newer/plain").c_str(), later, 0);
  fs::create_directories(root_ + "/acl");
  const std::vector<char> acl = default_acl();
  const bool have_acl = setxattr((root_ + "/acl").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;

  Report report;
  const auto copier = make_copier(report, {src, root_});
  std::fflush(stdout);
  const int out = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);  // the copy listing is not what this test reads
  copier->first_backup_copy(src.c_str(), (root_ + "/fresh").c_str());
  copier->first_backup_copy(src.c_str(), (root_ + "/existing").c_str());
  copier->first_backup_copy(src.c_str(), (root_ + "/setgid").c_str());
  copier->first_backup_copy(src.c_str(), (root_ + "/newer").c_str());
  copier->copy_directory(src.c_str(), (root_ + "/acl/whole").c_str());
  fs::create_directories(root_ + "/single");
  for (const FileCase& c : kFiles) copier->copy_file((src + "/" + c.name).c_str(), (root_ + "/single/").c_str());
  copier->flush();
  std::fflush(stdout);
  dup2(out, 1);
  close(out);
  close(null);

  EXPECT_EQ(report.failures(), 0);
  for (const char* to : {"/fresh", "/existing", "/setgid"}) {
    expect_kept(src, root_ + to, to);
    expect_kept(src + "/inner", root_ + to + "/inner", std::string(to) + "/inner");
  }
  expect_kept(src, root_ + "/single", "single files");
  expect_kept(src + "/inner", root_ + "/newer/inner", "beside a newer file");
  std::ifstream kept(root_ + "/newer/plain");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "newer text");
  if (have_acl) {
    expect_kept(src, root_ + "/acl/whole", "under a default access list");
    // A directory the copy made below it has the list too: its files keep their modes all the same.
    expect_kept(src + "/inner", root_ + "/acl/whole/inner", "two levels under a default access list");
  }
}

}  // namespace
}  // namespace mirt
