// The real profile functions on the real disk (Windows, run under Wine).
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>

#include "platform/real_profile_store.h"
#include "settings.h"
#include "testing/temp_dir.h"

namespace mirtgui {
namespace {

using testing::read_all;
using testing::TempDir;

TEST(RealProfileStore, AMissingFileReadsAsEmpty) {
  TempDir dir;
  RealProfileStore store;
  EXPECT_EQ(store.read(dir / "none.ini", "option", "dir_from"), "");
}

TEST(RealProfileStore, SaveCreatesTheFileWithSectionAndBothKeysEvenWhenEmpty) {
  TempDir dir;
  RealProfileStore store;
  EXPECT_EQ(save_settings(store, dir / "m.ini", {"", ""}), std::nullopt);
  EXPECT_EQ(read_all(dir / "m.ini"), "[option]\r\ndir_from=\r\ndir_to=\r\n");
}

TEST(RealProfileStore, ValuesComeBackAsTyped) {
  TempDir dir;
  RealProfileStore store;
  const DirectoryPair dirs{"C:\\with space\\&^%()", "D:\\bak"};
  EXPECT_EQ(save_settings(store, dir / "m.ini", dirs), std::nullopt);
  EXPECT_EQ(load_settings(store, dir / "m.ini"), dirs);
}

TEST(RealProfileStore, AValueLongerThan2047CharactersReadsBackCut) {
  TempDir dir;
  std::ofstream(dir / "m.ini", std::ios::binary)
      << "[option]\r\ndir_from=" << std::string(3000, 'f') << "\r\ndir_to=t\r\n";
  RealProfileStore store;
  const DirectoryPair dirs = load_settings(store, dir / "m.ini");
  EXPECT_EQ(dirs.from, std::string(2047, 'f'));
  EXPECT_EQ(dirs.to, "t");
}

TEST(RealProfileStore, AWriteIntoAMissingDirectoryIsRefused) {
  TempDir dir;
  RealProfileStore store;
  const std::string ini = dir / "missing\\m.ini";
  EXPECT_EQ(save_settings(store, ini, {"a", "b"}), "Unable to write to " + ini);
}

}  // namespace
}  // namespace mirtgui
