// A drive that goes away mid-run, the backup's or the source's, as a stick
// pulled: its letter stops naming anything while the run's first copy
// waits. The run ends with one line naming it, status 1, without a line for
// each entry it would still have reached, and a source pulled never reads
// as a source that lost its entries: the backup keeps them all.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/gone_medium_line.h"
#include "support/mirror_fixture.h"
#include "support/paused_copy.h"
#include "support/windows_entries.h"

namespace mirt::test {
namespace {

constexpr int kFolders = 4, kFilesEach = 3;

void make_files(const fs::path& root, const std::string& text) {
  for (int d = 0; d < kFolders; ++d)
    for (int f = 0; f < kFilesEach; ++f)
      write_file(root / ("folder" + std::to_string(d)) / ("file" + std::to_string(f) + ".txt"),
                 text + std::to_string(d) + std::to_string(f));
}

class DriveGoneTest : public MirrorTest {
 protected:
  // A restore whose first copy waits until the drive is pulled.
  ProcessResult restore_pulling(const fs::path& from, const fs::path& to, MappedDrive& drive) {
    bool paused = false;
    const ProcessResult result = mirt_paused_at_first_copy(
        {arg(from), arg(to), "restore"}, tree / "xcopy-waiting", [&] { drive.unplug(); }, &paused);
    EXPECT_TRUE(paused) << "the run never reached its copy";
    return result;
  }
};

TEST_F(DriveGoneTest, TheBackupsDrivePulledMidRunEndsItInOneLine) {
  make_files(src, "v1");
  const std::map<std::string, std::string> source_before = snapshot(src);
  MappedDrive stick(L'Q', tree / "stick");
  const fs::path on_stick = stick.root() / "bak";
  const ProcessResult result = restore_pulling(src, on_stick, stick);
  expect_one_gone_line(result, "backup's", on_stick);
  // The copy under way when the drive went, and no other.
  const std::vector<std::string> said = lines_of(result.out);
  EXPECT_EQ(
      std::count_if(said.begin(), said.end(), [](const std::string& l) { return l.ends_with(" File(s) copied"); }), 1)
      << result.out;
  EXPECT_EQ(snapshot(src), source_before);
}

TEST_F(DriveGoneTest, TheSourcesDrivePulledMidRunLeavesTheBackupWhole) {
  MappedDrive stick(L'R', tree / "stick");
  const fs::path on_stick = stick.root() / "src";
  make_files(on_stick, "v1");
  ASSERT_EQ(mirt({arg(on_stick), arg(bak)}).status, 0);
  // Every file changed: the run has more to copy than it reaches.
  make_files(on_stick, "v2, longer ");
  const std::set<std::string> backup_before = entry_paths(bak);
  const ProcessResult result = restore_pulling(on_stick, bak, stick);
  expect_one_gone_line(result, "source's", on_stick);
  EXPECT_EQ(removal_lines(result.out), std::vector<std::string>{});
  EXPECT_EQ(paths_gone(backup_before, entry_paths(bak)), 0u);
}

}  // namespace
}  // namespace mirt::test
