// The real profile functions on the real disk (Windows, run under Wine).
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>

#include "platform/real_profile_store.h"
#include "settings.h"
#include "support/temp_tree.h"

namespace mirtgui {
namespace {

using mirt::test::read_file;
using mirt::test::TempTree;

TEST(RealProfileStore, AMissingFileReadsAsEmpty) {
  TempTree dir;
  RealProfileStore store;
  EXPECT_EQ(store.read((dir / "none.ini").string(), "option", "dir_from"), "");
}

TEST(RealProfileStore, SaveCreatesTheFileWithSectionAndEveryKeyEvenWhenEmpty) {
  TempTree dir;
  RealProfileStore store;
  EXPECT_EQ(save_settings(store, (dir / "m.ini").string(), {}), std::nullopt);
  EXPECT_EQ(read_file(dir / "m.ini"),
            "[option]\r\ndir_from=\r\ndir_to=\r\nlast_backup_from=\r\nlast_backup_to=\r\nkeep_removed=1\r\n");
}

TEST(RealProfileStore, ValuesComeBackAsTyped) {
  TempTree dir;
  RealProfileStore store;
  const Settings settings{{"C:\\with space\\&^%()", "D:\\bak"}, {"C:\\a", "E:\\"}, false};
  EXPECT_EQ(save_settings(store, (dir / "m.ini").string(), settings), std::nullopt);
  EXPECT_EQ(load_settings(store, (dir / "m.ini").string()), settings);
}

TEST(RealProfileStore, AValueLongerThan2047CharactersReadsBackCut) {
  TempTree dir;
  std::ofstream(dir / "m.ini", std::ios::binary)
      << "[option]\r\ndir_from=" << std::string(3000, 'f') << "\r\ndir_to=t\r\n";
  RealProfileStore store;
  const DirectoryPair dirs = load_settings(store, (dir / "m.ini").string()).fields;
  EXPECT_EQ(dirs.from, std::string(2047, 'f'));
  EXPECT_EQ(dirs.to, "t");
}

TEST(RealProfileStore, AWriteIntoAMissingDirectoryIsRefused) {
  TempTree dir;
  RealProfileStore store;
  const std::string ini = (dir / "missing\\m.ini").string();
  EXPECT_EQ(save_settings(store, ini, {{"a", "b"}, {"c", "d"}}), "Unable to write to " + ini);
}

}  // namespace
}  // namespace mirtgui
