// The same-file test's "can it be opened for reading" question, answered from
// permission bits where they settle it: each case must come out as the
// kernel's own check says, for root and for an unprivileged user.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/file_system_linux.h"

namespace mirt {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

struct Case {
  const char* name;
  uid_t owner;
  mode_t source_mode;
  mode_t destination_mode;
  bool same_for_root;
  bool same_for_nobody;
};

const Case kCases[] = {
    {"owner may read", kNobody, 0600, 0600, true, true},
    {"nobody may read", kNobody, 0000, 0644, true, false},
    {"others may read but not the owner", kNobody, 0044, 0644, true, false},
    {"others may read, owned by root", 0, 0604, 0644, true, true},
    {"group only, not a member", 0, 0640, 0644, true, false},
    {"destination unreadable", kNobody, 0644, 0000, true, false},
};

void put(const std::string& path, uid_t owner, mode_t mode) {
  std::ofstream(path) << "same text";
  const struct timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
  ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Runs the check in a child that has dropped root for good.
bool same_as_nobody(const std::string& a, const std::string& b, bool shortcuts) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(2);
    _exit(make_linux_file_system({}, shortcuts)->same_file(a.c_str(), b.c_str()) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "could not drop privileges";
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

class ReadAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of two owners";
    char name[] = "/tmp/mirt-read-XXXXXX";
    root_ = mkdtemp(name);
    chmod(root_.c_str(), 0755);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }
  std::string root_;
};

TEST_F(ReadAccessTest, UnreadableFilesAreNeverTheSame) {
  int n = 0;
  for (const Case& c : kCases) {
    const std::string a = root_ + "/s" + std::to_string(n), b = root_ + "/d" + std::to_string(n++);
    put(a, c.owner, c.source_mode);
    put(b, c.owner, c.destination_mode);
    for (bool shortcuts : {false, true}) {
      const auto files = make_linux_file_system({}, shortcuts);
      EXPECT_EQ(files->same_file(a.c_str(), b.c_str()), c.same_for_root) << c.name << ", root";
      EXPECT_EQ(same_as_nobody(a, b, shortcuts), c.same_for_nobody) << c.name << ", nobody";
    }
  }
}

}  // namespace
}  // namespace mirt
