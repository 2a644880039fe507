#include "run_history.h"

#include <gtest/gtest.h>

namespace mirtgui {
namespace {

TEST(SameFolder, IgnoresLetterCaseAndTrailingBackslashesButKeepsARoot) {
  EXPECT_TRUE(same_folder("C:\\Work", "c:\\work"));
  EXPECT_TRUE(same_folder("C:\\work\\", "C:\\work"));
  EXPECT_TRUE(same_folder("D:\\", "d:\\"));
  EXPECT_FALSE(same_folder("D:\\", "D:"));
  EXPECT_FALSE(same_folder("C:\\work", "C:\\work2"));
  EXPECT_FALSE(same_folder("C:\\work", "D:\\work"));
}

struct HistoryCase {
  const char* name;
  DirectoryPair run;
  DirectoryPair last_backup;
  std::uint64_t destination_entries;
  bool restore;
  bool asks_before_any_loss;
};

TEST(RunHistory, TellsARestoreAndAFirstRunIntoEntriesFromTheUsualBackup) {
  const DirectoryPair backup{"C:\\work", "D:\\bak"};
  const HistoryCase cases[] = {
      {"the same backup again", backup, backup, 676, false, false},
      {"the same backup in other letters", {"c:\\WORK\\", "d:\\bak"}, backup, 676, false, false},
      {"the pair swapped", {"D:\\bak", "C:\\work"}, backup, 676, true, true},
      {"the pair swapped, other letters", {"d:\\BAK\\", "c:\\work"}, backup, 676, true, true},
      {"a new pair into a folder that holds entries", {"C:\\a", "E:\\music"}, backup, 2, false,
       true},
      {"a new pair into an empty folder", {"C:\\a", "E:\\new"}, backup, 0, false, false},
      {"the first run of all into entries", {"C:\\a", "E:\\music"}, {}, 2, false, true},
      {"the first run of all into an empty folder", {"C:\\a", "E:\\new"}, {}, 0, false, false},
      {"the same source into another folder", {"C:\\work", "E:\\other"}, backup, 5, false, true},
  };
  for (const HistoryCase& c : cases) {
    EXPECT_EQ(is_restore_of(c.run, c.last_backup), c.restore) << c.name;
    EXPECT_EQ(asks_before_any_loss(c.run, c.last_backup, c.destination_entries),
              c.asks_before_any_loss)
        << c.name;
  }
}

}  // namespace
}  // namespace mirtgui
