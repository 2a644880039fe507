// The Windows engine while the user works in the source: a folder renamed
// while the engine waits for one of its copies. The backup must end with the
// folder under its new name, and never lack it under both.

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "support/mirror_fixture.h"
#include "support/paused_copy.h"

namespace mirt::test {
namespace {

class WorkingSourceTest : public MirrorTest {
 protected:
  // A restore whose one copy waits until `act` has run. Without workers, no
  // source folder but the walk's own is held open meanwhile.
  template <typename Act>
  ProcessResult restore_pausing_for(Act act) {
    SetEnvironmentVariableW(L"MIRT_WORKERS", L"0");
    bool paused = false;
    const ProcessResult result =
        mirt_paused_at_first_copy({arg(src), arg(bak), "restore"}, tree / "xcopy-waiting", act, &paused);
    SetEnvironmentVariableW(L"MIRT_WORKERS", nullptr);
    EXPECT_TRUE(paused) << "the run never reached its copy";
    return result;
  }
};

TEST_F(WorkingSourceTest, AFolderRenamedDuringTheRunIsBackedUpUnderItsNewName) {
  for (int p = 0; p < 5; ++p) write_file(src / "Photos" / ("p" + std::to_string(p) + ".jpg"), "photo");
  write_file(src / "docs" / "notes.txt", "v1");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  write_file(src / "docs" / "notes.txt", "v2, so that the restore has a copy to wait in");
  BOOL renamed = FALSE;
  const ProcessResult result =
      restore_pausing_for([&] { renamed = MoveFileW((src / "Photos").c_str(), (src / "B").c_str()); });
  ASSERT_TRUE(renamed) << "the folder could not be renamed during the run: " << GetLastError();
  // Listed before the rename, the folder may be gone by the time the walk
  // enters it: that alone may fail the run, which still ends equal.
  if (result.status != 0) {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(split_run_line(result.err).before, "CreateFile(" + arg(src / "Photos") + "): File not found" + kLineEnd +
                                                     "mirt: 1 operation failed" + kLineEnd)
        << result.err;
  }
  EXPECT_EQ(snapshot(bak), snapshot(src)) << result.out;
  for (int p = 0; p < 5; ++p)
    EXPECT_EQ(read_file(bak / "B" / ("p" + std::to_string(p) + ".jpg")), "photo") << p;
}

// Rewritten while xcopy waits to copy it, and its last-write time put back:
// the copy is not taken for current, and the next run copies it again.
TEST_F(WorkingSourceTest, AFileRewrittenDuringItsCopyWithItsTimePutBackIsCopiedAgain) {
  write_file(src / "ledger.txt", "balance=100");
  write_file(bak / "ledger.txt", "an older version");
  const fs::file_time_type saved = fs::last_write_time(src / "ledger.txt");
  const ProcessResult result = restore_pausing_for([&] {
    write_file(src / "ledger.txt", "balance=999");
    fs::last_write_time(src / "ledger.txt", saved);
  });
  EXPECT_EQ(result.status, 1) << result.err << result.out;
  EXPECT_NE(result.err.find("copy(" + arg(src / "ledger.txt") + "): the file changed while it was copied"),
            std::string::npos)
      << result.err;
  const ProcessResult next = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(read_file(bak / "ledger.txt"), "balance=999");
  EXPECT_EQ(snapshot(bak), snapshot(src));
}

}  // namespace
}  // namespace mirt::test
