// A medium that goes away mid-run: a stick pulled (its FUSE driver killed,
// after which every call fails with ENOTCONN), a disk shut down (XFS, every
// call EIO), the source's stick pulled from under a backup. The run ends with
// one line naming what met it, status 1, without a line for each entry it
// would still have reached, and a source pulled never reads as a source that
// lost its entries: the backup keeps them all.

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "linux/staged_run.h"
#include "support/gone_medium_line.h"
#include "support/loop_mount.h"
#include "support/media_fixture.h"
#include "support/tree_snapshot.h"

namespace mirt::test {
namespace {

constexpr int kFolders = 5, kFilesEach = 12;
// The run is stopped after this many source files were opened: well before its end.
constexpr int kOpensBeforePull = 10;
constexpr int kInPlaceBeforeShutdown = 5;
// A FUSE driver killed: ECONNABORTED for the calls under way, ENOTCONN for every later one.
const std::vector<std::string> kDriverGone = {"Transport endpoint is not connected",
                                              "Software caused connection abort"};

void make_files(const fs::path& root, const std::string& text) {
  for (int d = 0; d < kFolders; ++d)
    for (int f = 0; f < kFilesEach; ++f)
      write_file(root / ("folder" + std::to_string(d)) / ("file" + std::to_string(f) + ".txt"),
                 text + std::string(3000 + f * 10, static_cast<char>('a' + d)));
}

// The process whose arguments name `mount_point` as they are: the medium's driver.
pid_t driver_of(const fs::path& mount_point) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    for (std::string word; std::getline(in, word, '\0');)
      if (word == mount_point.string()) return std::stoi(name);
  }
  return 0;
}

// The shell command that pulls the stick: the driver killed, and waited for
// until its descriptors are closed (gone, or a zombie nobody reaps).
std::string pull_command(pid_t driver) {
  const std::string pid = std::to_string(driver);
  return "kill -9 " + pid + "; while [ -e /proc/" + pid + " ] && ! grep -q '^State:.*Z' /proc/" + pid +
         "/status; do sleep 0.01; done";
}

TEST_P(MediaTest, AStickPulledMidRunEndsItInOneLine) {
  const pid_t driver = driver_of(mount_point);
  // A kernel file system has no driver to kill: XFS's shutdown below stands for it.
  if (driver == 0) GTEST_SKIP() << GetParam().name << " has no driver process";
  make_files(src, "v1");
  const std::map<std::string, std::string> source_before = snapshot(src);
  const ProcessResult result =
      mirt_staged({arg(src), arg(bak)}, "open", kOpensBeforePull, arg(src) + "/", pull_command(driver));
  expect_one_gone_line(result, "backup's", bak, kDriverGone);
  EXPECT_LT(copies(result).size(), static_cast<std::size_t>(kFolders * kFilesEach)) << result.out;
  EXPECT_EQ(snapshot(src), source_before);
}

// Files of a backup that are in place, by relative path, with their contents.
std::map<std::string, std::string> files_in(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[entry.path().lexically_relative(root).string()] = read_file(entry.path());
  return files;
}

TEST(MediumShutDown, AnXfsShutDownMidRunEndsItInOneLineAndPutsNoPartCopyInPlace) {
  TempTree tree;
  const fs::path image = tree / "xfs.img", at = tree / "disk", src = tree / "src", bak = at / "bak";
  std::string why;
  if (!make_file_system(image, 320LL << 20, "xfs", "", &why)) GTEST_SKIP() << why;
  make_files(src, "v1");
  const std::map<std::string, std::string> source_before = snapshot(src);
  {
    LoopMount disk(image, at, "xfs");
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    // Folders already there are walked into: each file goes as a copy of its own.
    for (int d = 0; d < kFolders; ++d) fs::create_directories(bak / ("folder" + std::to_string(d)));
    ASSERT_EQ(shell("sync -f " + quoted(bak)).status, 0);
    // Shut down once a few copies are in place, the log flushed first.
    const ProcessResult result = mirt_staged({arg(src), arg(bak), "restore"}, "rename", kInPlaceBeforeShutdown,
                                             arg(bak) + "/folder", "xfs_io -x -c 'shutdown -f' " + quoted(at));
    expect_one_gone_line(result, "backup's", bak, {"Input/output error"});
    // Nor on standard output: no count line for a copy that did not get in.
    const std::vector<std::string> said = lines_of(result.out);
    EXPECT_EQ(std::count(said.begin(), said.end(), "0 File(s) copied"), 0) << result.out;
    EXPECT_LT(copy_and_removal_lines(result.out).size(), static_cast<std::size_t>(kFolders * kFilesEach)) << result.out;
  }
  EXPECT_EQ(snapshot(src), source_before);
  // Mounted again, the log (flushed by the shutdown) replayed: whatever
  // copy stands under its own name is its source's whole.
  LoopMount again(image, at, "xfs");
  ASSERT_TRUE(again.ok()) << again.why();
  const std::map<std::string, std::string> sources = files_in(src);
  int in_place = 0;
  for (const auto& [path, contents] : files_in(bak)) {
    const auto source = sources.find(path);
    if (source == sources.end()) continue;  // a temporary the next run removes
    ++in_place;
    EXPECT_EQ(contents, source->second) << path;
  }
  EXPECT_GE(in_place, kInPlaceBeforeShutdown);
}

bool holds(const std::map<std::string, std::string>& files, const std::string& path, const std::string& contents) {
  const auto file = files.find(path);
  return file != files.end() && file->second == contents;
}

TEST_P(MediaTest, TheSourcesStickPulledMidRunLeavesTheBackupWhole) {
  const pid_t driver = driver_of(mount_point);
  if (driver == 0) GTEST_SKIP() << GetParam().name << " has no driver process";
  // The source on the stick, the backup on the machine's own disk.
  const fs::path stick_src = mount_point / "src", disk_bak = tree / "bak";
  // The backup made before, of the same names: every file of the stick,
  // longer now, is to be copied again, more than the run reaches.
  const fs::path earlier = tree / "earlier";
  make_files(earlier, "v1");
  ASSERT_EQ(run({arg(earlier), arg(disk_bak), "restore"}).status, 0);
  make_files(stick_src, "v2, longer");
  const std::set<std::string> backup_before = entry_paths(disk_bak);
  const std::map<std::string, std::string> first = files_in(disk_bak), second = files_in(stick_src);
  const ProcessResult result = mirt_staged({arg(stick_src), arg(disk_bak), "restore"}, "open", kOpensBeforePull,
                                           arg(stick_src) + "/", pull_command(driver));
  expect_one_gone_line(result, "source's", stick_src, kDriverGone);
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{});
  EXPECT_EQ(paths_gone(backup_before, entry_paths(disk_bak)), 0u);
  // Each file is one version whole, never a part of the next.
  for (const auto& [path, contents] : files_in(disk_bak))
    EXPECT_TRUE(holds(first, path, contents) || holds(second, path, contents)) << path;
}

}  // namespace
}  // namespace mirt::test
