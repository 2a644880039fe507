// The link guard's openings below the destination root, through openat2 and
// through the walk one component at a time that a kernel or sandbox without
// openat2 is left with: the same directories open, the same links refuse.

#include "platform/linux/confined_opener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace mirt {
namespace {

namespace fs = std::filesystem;

// What an opening should give: the directory of that path (relative to the
// real tree), or a refusal with one of the errors named.
struct Case {
  const char* path;         // below the temporary tree
  const char* opens;        // the directory it opens, or null
  const char* parent_name;  // for open_parent: the name it points at
  int error = 0;            // when it opens nothing; ELOOP also allows ENOTDIR
};

// "root" is a link to "real", as a destination the user names may be.
const Case kDirectories[] = {
    {"root/a", "real/a", nullptr},
    {"root/a/b", "real/a/b", nullptr},
    {"root/a/b/", "real/a/b", nullptr},
    {"root/a//b", "real/a/b", nullptr},
    {"root/a/to_outside", nullptr, nullptr, ELOOP},
    {"root/to_a/b", nullptr, nullptr, ELOOP},
    {"root/a/file", nullptr, nullptr, ENOTDIR},
    {"root/a/file/b", nullptr, nullptr, ENOTDIR},
    {"root/a/missing", nullptr, nullptr, ENOENT},
    {"root/missing/b", nullptr, nullptr, ENOENT},
    // Not below the root: the path is the user's, links and all.
    {"real/a/to_outside", "outside", nullptr},
};

const Case kParents[] = {
    {"root/x", "real", "x"},
    {"root/a/b/x", "real/a/b", "x"},
    {"root/a/", "real/a", "."},
    {"root/a/to_outside/x", nullptr, nullptr, ELOOP},
    {"root/to_a/b/x", nullptr, nullptr, ELOOP},
    {"root/a/file/x", nullptr, nullptr, ENOTDIR},
    {"real/a/to_outside/x", "outside", "x"},
};

bool refused_as_expected(int expected, int got) { return got == expected || (expected == ELOOP && got == ENOTDIR); }

// Each case's mismatch, one line each; empty when all came out as expected.
std::string check(const fs::path& tree, const Case& c, int fd, const char* name) {
  const std::string what = std::string(c.path) + ": ";
  if (!c.opens) {
    const int got = errno;
    if (fd >= 0) {
      close(fd);
      return what + "opened, should have been refused\n";
    }
    return refused_as_expected(c.error, got) ? "" : what + "refused with " + std::strerror(got) + "\n";
  }
  if (fd < 0) return what + "refused with " + std::strerror(errno) + "\n";
  struct stat held, want;
  const bool same = fstat(fd, &held) == 0 && stat((tree / c.opens).c_str(), &want) == 0 && held.st_dev == want.st_dev &&
                    held.st_ino == want.st_ino;
  close(fd);
  if (!same) return what + "opened another directory than " + c.opens + "\n";
  if (name && std::strcmp(name, c.parent_name) != 0) return what + "named " + name + "\n";
  return "";
}

std::string check_all(const fs::path& tree) {
  const ConfinedOpener opener((tree / "root").string());
  std::string mismatches;
  for (const Case& c : kDirectories) {
    const int fd = opener.open_directory((tree / c.path).c_str());
    mismatches += check(tree, c, fd, nullptr);
  }
  for (const Case& c : kParents) {
    const char* name = nullptr;
    const int fd = opener.open_parent((tree / c.path).c_str(), &name);
    mismatches += check(tree, c, fd, name);
  }
  return mismatches;
}

bool openat2_answers(const fs::path& dir) {
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const long fd = syscall(SYS_openat2, AT_FDCWD, dir.c_str(), &how, sizeof how);
  if (fd >= 0) close(static_cast<int>(fd));
  return fd >= 0;
}

// check_all in a child whose openat2 calls fail with `errnum`, as under a
// sandbox that refuses the call or on a kernel that lacks it.
std::string check_all_without_openat2(const fs::path& tree, int errnum) {
  const fs::path out = tree / "child.txt";
  const pid_t child = fork();
  if (child == 0) {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(errnum) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    std::string report;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      report = std::string("no seccomp filter: ") + std::strerror(errno) + "\n";
    else if (openat2_answers(tree))
      report = "openat2 still answers under the filter\n";
    else
      report = check_all(tree);
    std::ofstream(out) << report;
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child did not finish\n";
  std::ifstream in(out);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ConfinedOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/mirt-confined-XXXXXX";
    tree_ = mkdtemp(name);
    fs::create_directories(tree_ / "outside");
    fs::create_directories(tree_ / "real/a/b");
    std::ofstream(tree_ / "real/a/file") << "a file";
    fs::create_directory_symlink(tree_ / "outside", tree_ / "real/a/to_outside");
    fs::create_directory_symlink("a", tree_ / "real/to_a");
    fs::create_directory_symlink(tree_ / "real", tree_ / "root");
  }
  void TearDown() override { fs::remove_all(tree_); }
  fs::path tree_;
};

TEST_F(ConfinedOpenerTest, OpenatTwoOpensWhatTheWalkWouldAndRefusesEveryLinkBelowTheRoot) {
  if (!openat2_answers(tree_)) GTEST_SKIP() << "this kernel has no openat2";
  EXPECT_EQ(check_all(tree_), "");
}

TEST_F(ConfinedOpenerTest, WithoutOpenatTwoTheWalkOneComponentAtATimeGivesTheSame) {
  for (const int refusal : {ENOSYS, EPERM}) EXPECT_EQ(check_all_without_openat2(tree_, refusal), "") << refusal;
}

}  // namespace
}  // namespace mirt
