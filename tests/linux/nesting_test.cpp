// Trees nested under a second name: a bind mount makes one directory
// reachable by two paths, which a comparison of names cannot see. The run is
// refused before anything is created, and the source is untouched.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

class BindMountTest : public testing::Test {
 protected:
  void bind(const fs::path& from, const fs::path& onto) {
    fs::create_directories(from);
    fs::create_directories(onto);
    if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0)
      GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
    mounted = onto;
  }
  ~BindMountTest() override {
    if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
  }

  void expect_refused(const std::vector<std::string>& args, const char* which) {
    const auto before = snapshot(tree.root());
    const ProcessResult result = mirt(args);
    EXPECT_EQ(result.status, 255) << result.err << result.out;
    EXPECT_EQ(result.err.rfind(std::string("mirt: ") + which, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("lies inside"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(snapshot(tree.root()), before);
  }

  TempTree tree;
  fs::path mounted;
};

// B shows X, so the source X/S lies inside the backup B.
TEST_F(BindMountTest, ASourceInsideTheBackupUnderAnotherNameIsRefused) {
  bind(tree / "X", tree / "B");
  if (mounted.empty()) return;
  write_file(tree / "X" / "S" / "data", "precious");
  write_file(tree / "X" / "other", "other");
  for (const char* mode : {"", "restore"}) {
    std::vector<std::string> args{arg(tree / "X" / "S"), arg(tree / "B")};
    if (*mode) args.push_back(mode);
    expect_refused(args, "from_dir");
  }
  EXPECT_EQ(read_file(tree / "X" / "S" / "data"), "precious");
}

// BM shows BS, so a backup BM/bk yet to be made would lie inside the source.
TEST_F(BindMountTest, ABackupInsideTheSourceUnderAnotherNameIsRefusedBeforeItIsMade) {
  bind(tree / "BS", tree / "BM");
  if (mounted.empty()) return;
  write_file(tree / "BS" / "f", "f");
  expect_refused({arg(tree / "BS"), arg(tree / "BM" / "bk")}, "to_dir");
  expect_refused({arg(tree / "BS"), arg(tree / "BM" / "bk" / "deeper"), "restore"}, "to_dir");
  EXPECT_FALSE(fs::exists(tree / "BS" / "bk"));
}

}  // namespace
}  // namespace mirt::test
