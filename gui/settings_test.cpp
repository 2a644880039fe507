#include "settings.h"

#include <gtest/gtest.h>

#include "testing/fakes.h"

namespace mirtgui {
namespace {

using testing::FakeProfileStore;

TEST(SettingsPath, ReplacesTheProgramsExtensionWithIni) {
  EXPECT_EQ(settings_path_for("C:\\Tools\\mirtGUI.exe"), "C:\\Tools\\mirtGUI.ini");
}

TEST(SettingsPath, AppendsIniWhenTheNameHasNoExtension) {
  EXPECT_EQ(settings_path_for("C:\\Tools\\mirtGUI"), "C:\\Tools\\mirtGUI.ini");
}

TEST(SettingsPath, ADotInADirectoryNameIsNoExtension) {
  EXPECT_EQ(settings_path_for("C:\\my.tools\\mirtGUI"), "C:\\my.tools\\mirtGUI.ini");
}

TEST(SettingsPath, OnlyTheLastExtensionIsReplaced) {
  EXPECT_EQ(settings_path_for("Z:\\a\\mirt.GUI.exe"), "Z:\\a\\mirt.GUI.ini");
}

TEST(LoadSettings, ReadsDirFromThenDirToFromSectionOption) {
  FakeProfileStore store;
  store.values[{"C:\\p.ini", "option", "dir_from"}] = "C:\\src";
  store.values[{"C:\\p.ini", "option", "dir_to"}] = "D:\\bak";
  EXPECT_EQ(load_settings(store, "C:\\p.ini"), (DirectoryPair{"C:\\src", "D:\\bak"}));
  EXPECT_EQ(store.log, (std::vector<std::string>{"read dir_from", "read dir_to"}));
}

TEST(LoadSettings, MissingFileOrKeysGiveEmptyFields) {
  FakeProfileStore store;
  EXPECT_EQ(load_settings(store, "C:\\p.ini"), (DirectoryPair{"", ""}));
}

TEST(LoadSettings, AValueLongerThan2047CharactersIsCut) {
  FakeProfileStore store;
  store.values[{"p", "option", "dir_from"}] = std::string(3000, 'x');
  store.values[{"p", "option", "dir_to"}] = std::string(2047, 'y');
  const DirectoryPair dirs = load_settings(store, "p");
  EXPECT_EQ(dirs.from, std::string(2047, 'x'));
  EXPECT_EQ(dirs.to, std::string(2047, 'y'));
}

TEST(SaveSettings, WritesDirFromThenDirToThenFlushes) {
  FakeProfileStore store;
  EXPECT_EQ(save_settings(store, "C:\\p.ini", {"C:\\src", "D:\\bak"}), std::nullopt);
  EXPECT_EQ(store.log, (std::vector<std::string>{"write dir_from=C:\\src",
                                                 "write dir_to=D:\\bak", "flush C:\\p.ini"}));
}

TEST(SaveSettings, EmptyTextsAreWrittenAsEmptyValues) {
  FakeProfileStore store;
  EXPECT_EQ(save_settings(store, "p", {"", ""}), std::nullopt);
  EXPECT_EQ(store.log,
            (std::vector<std::string>{"write dir_from=", "write dir_to=", "flush p"}));
}

TEST(SaveSettings, AFailedWriteStopsAndGivesUnableToWrite) {
  FakeProfileStore store;
  store.refused_keys.insert("dir_from");
  EXPECT_EQ(save_settings(store, "C:\\Tools\\mirtGUI.ini", {"a", "b"}),
            "Unable to write to C:\\Tools\\mirtGUI.ini");
  // The remaining key is not written; the cache is still flushed.
  EXPECT_EQ(store.log, (std::vector<std::string>{"write dir_from=a",
                                                 "flush C:\\Tools\\mirtGUI.ini"}));
}

TEST(SaveSettings, AFailedSecondWriteIsReportedToo) {
  FakeProfileStore store;
  store.refused_keys.insert("dir_to");
  EXPECT_EQ(save_settings(store, "p", {"a", "b"}), "Unable to write to p");
}

}  // namespace
}  // namespace mirtgui
