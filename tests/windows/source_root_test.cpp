// The Windows engine's hold on its source root, and a bare drive letter as
// one of the two directories, with real drive letters mapped onto the
// fixture.

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/mirror_fixture.h"
#include "support/paused_copy.h"
#include "support/windows_entries.h"

namespace mirt::test {
namespace {

// A first backup whose copy waits until `act` has run.
class HeldRunTest : public MirrorTest {
 protected:
  template <typename Act>
  ProcessResult run_pausing_for(Act act) {
    bool paused = false;
    const ProcessResult result = mirt_paused_at_first_copy({arg(src), arg(bak)}, tree / "xcopy-waiting", act, &paused);
    EXPECT_TRUE(paused) << "the run never reached its copy";
    return result;
  }

  const fs::path moved = tree / "moved";
};

// While the engine waits for its copy, the test tries to rename the source
// root away, as a user or another program might.
TEST_F(HeldRunTest, TheSourceRootCannotBeRenamedWhileARunHoldsIt) {
  write_file(src / "a.txt", "a");
  write_file(bak / "stale.txt", "s");
  BOOL renamed = FALSE;
  DWORD code = 0;
  const ProcessResult result = run_pausing_for([&] {
    renamed = MoveFileW(src.c_str(), moved.c_str());
    code = GetLastError();
  });
  EXPECT_FALSE(renamed) << "the source root was renamed during the run";
  EXPECT_EQ(code, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(read_file(bak / "a.txt"), "a");
  EXPECT_FALSE(fs::exists(bak / "stale.txt"));
  EXPECT_TRUE(MoveFileW(src.c_str(), moved.c_str())) << "the source root is still held after the run";
}

// Under Wine a Unix program can rename what a Windows handle holds, as a
// network share or another system might: the run must notice, remove
// nothing and say so.
TEST_F(HeldRunTest, ASourceRootRenamedAnywayKeepsEveryBackupFile) {
  write_file(src / "a.txt", "a");
  write_file(bak / "a.txt", "a backup");
  write_file(bak / "stale.txt", "s");
  write_file(bak / "stale_dir" / "x.txt", "x");
  if (unix_name(src).empty()) GTEST_SKIP() << "only Wine runs a Unix program here";
  const auto before = snapshot(bak);
  const ProcessResult result = run_pausing_for([&] {
    run_process({"/bin/mv", unix_name(src), unix_name(moved)});
    // Wine reports a Unix child as ended before it has run.
    for (int waited = 0; waited < 1000 && fs::exists(src); ++waited) Sleep(10);
  });
  ASSERT_FALSE(fs::exists(src)) << "the source root was not renamed";
  EXPECT_EQ(result.status, 1) << result.err << result.out;
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{}) << result.out;
  EXPECT_NE(result.err.find("(nothing removed from " + arg(bak) + ")"), std::string::npos) << result.err;
  EXPECT_EQ(snapshot(bak), before);
}

// M: is the fixture's drive directory and the engine's current directory on
// M: is M:\work, so "M:" alone would name M:\work where the walks take M:\.
class BareDriveTest : public testing::Test {
 protected:
  BareDriveTest() {
    write_file(tree / "m" / "src" / "a.txt", "a");
    write_file(tree / "m" / "other.txt", "not in the source");
    write_file(tree / "m" / "work" / "w.txt", "w");
    write_file(tree / "n" / "deeper" / "d.txt", "d");
  }

  ProcessResult mirt_on_m(const std::vector<std::string>& args) { return mirt(args, "M:\\work"); }

  TempTree tree;
  MappedDrive m{L'M', tree / "m"};
  MappedDrive n{L'N', tree / "n"};
};

TEST_F(BareDriveTest, ADriveHoldingTheSourceIsRefusedAsNested) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"M:\\src", "M:", "restore"}, "mirt: from_dir M:\\src lies inside to_dir M:\\\r\n"},
      {{"M:\\src", "M:"}, "mirt: from_dir M:\\src lies inside to_dir M:\\\r\n"},
      {{"M:", "M:\\work\\bak", "restore"}, "mirt: to_dir M:\\work\\bak lies inside from_dir M:\\\r\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = mirt_on_m(c.args);
    EXPECT_EQ(result.status, 255) << c.args[1] << ": " << result.err << result.out;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(read_file(tree / "m" / "other.txt"), "not in the source");
  EXPECT_EQ(read_file(tree / "m" / "work" / "w.txt"), "w");
  EXPECT_FALSE(fs::exists(tree / "m" / "work" / "bak")) << "a refused run created its to_dir";
}

// M:\ and the fixture's own path name one directory: judged by identity, the
// trees nest whichever name each side is given, even one yet to be made.
TEST_F(BareDriveTest, ASecondNameOfTheSameDirectoryIsRefusedAsNested) {
  const std::vector<std::vector<std::string>> cases{
      {"M:\\src", arg(tree / "m"), "restore"},
      {arg(tree / "m" / "src"), "M:\\", "restore"},
      {arg(tree / "m"), "M:\\src\\new\\deeper"},
  };
  for (const auto& args : cases) {
    const auto before = snapshot(tree.root());
    const ProcessResult result = mirt_on_m(args);
    EXPECT_EQ(result.status, 255) << args[0] << " " << args[1] << ": " << result.err << result.out;
    EXPECT_NE(result.err.find(" lies inside "), std::string::npos) << result.err;
    EXPECT_EQ(snapshot(tree.root()), before);
  }
}

// N:'s current directory is N:\deeper for the engine, yet "N:" is its root.
TEST_F(BareDriveTest, ABareDriveDestinationIsItsRoot) {
  SetEnvironmentVariableW(L"=N:", L"N:\\deeper");
  const ProcessResult result = mirt_on_m({"M:\\src", "N:"});
  SetEnvironmentVariableW(L"=N:", nullptr);
  EXPECT_EQ(result.status, 0) << result.err << result.out;
  EXPECT_EQ(read_file(tree / "n" / "a.txt"), "a");
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{"rm dir: N:\\deeper "});
  EXPECT_FALSE(fs::exists(tree / "n" / "deeper"));
}

// A file that changed at the top of a drive is copied into the drive's root,
// whose path already ends with its separator.
TEST_F(BareDriveTest, ARestoreToADriveRootCopiesAChangedTopLevelFile) {
  write_file(tree / "n" / "a.txt", "an older a");
  set_local_time(tree / "n" / "a.txt", 2001, 1, 1, 0, 0, 0);
  for (const char* to : {"N:", "N:\\"}) {
    write_file(tree / "m" / "src" / "a.txt", std::string("a for ") + to);
    const ProcessResult result = mirt_on_m({"M:\\src", to, "restore"});
    EXPECT_EQ(result.status, 0) << to << ": " << result.err << result.out;
    EXPECT_EQ(read_file(tree / "n" / "a.txt"), std::string("a for ") + to);
  }
}

}  // namespace
}  // namespace mirt::test
