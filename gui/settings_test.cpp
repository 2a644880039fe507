/*
 * Checks the settings logic against FakeProfileStore, whose log records each read, write and flush
 * in order. The tests cover the INI path rule, the keys load_settings reads with its defaults and
 * cut, and how save_settings writes, stops at a refused key and still flushes. Each test builds
 * its own store, so no state passes between tests.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include "testing/fakes.h"

namespace mirtgui {
namespace {

using testing::FakeProfileStore;

TEST(SettingsPath, ReplacesTheProgramsExtensionWithIni) {
  EXPECT_EQ(settings_path_for("C:\\Tools\\mirtGUI.exe"), "C:\\Tools\\mirtGUI.ini");
}

// With no dot at all, find_last_of('.') gives npos, so the whole path is the stem and ".ini" is
// appended.
TEST(SettingsPath, AppendsIniWhenTheNameHasNoExtension) {
  EXPECT_EQ(settings_path_for("C:\\Tools\\mirtGUI"), "C:\\Tools\\mirtGUI.ini");
}

// The last dot lies in "my.tools", before the last '\', so dot > name_start fails and the name
// counts as having no extension.
TEST(SettingsPath, ADotInADirectoryNameIsNoExtension) {
  EXPECT_EQ(settings_path_for("C:\\my.tools\\mirtGUI"), "C:\\my.tools\\mirtGUI.ini");
}

// The last dot is the one before "exe", after the last '\', so only ".exe" is cut and "mirt.GUI"
// stays.
TEST(SettingsPath, OnlyTheLastExtensionIsReplaced) {
  EXPECT_EQ(settings_path_for("Z:\\a\\mirt.GUI.exe"), "Z:\\a\\mirt.GUI.ini");
}

TEST(LoadSettings, ReadsDirFromDirToThenTheLastBackupFromSectionOption) {
  FakeProfileStore store;
  store.values[{"C:\\p.ini", "option", "dir_from"}] = "C:\\src";
  store.values[{"C:\\p.ini", "option", "dir_to"}] = "D:\\bak";
  store.values[{"C:\\p.ini", "option", "last_backup_from"}] = "C:\\old";
  store.values[{"C:\\p.ini", "option", "last_backup_to"}] = "E:\\b";
  // Brace-initialised Settings leaves keep_removed at its default true, the value a missing
  // keep_removed key must give.
  EXPECT_EQ(load_settings(store, "C:\\p.ini"), (Settings{{"C:\\src", "D:\\bak"}, {"C:\\old", "E:\\b"}}));
  EXPECT_EQ(store.log, (std::vector<std::string>{"read dir_from", "read dir_to", "read last_backup_from",
                                                 "read last_backup_to", "read keep_removed"}));
}

TEST(LoadSettings, KeepingIsOnUnlessTheFileSaysAPlainZero) {
  // Covers missing, empty, a word and a leading space: only the exact text "0" compares equal, so
  // only that case gives false.
  for (const auto& [stored, keep] : std::vector<std::pair<std::optional<std::string>, bool>>{
           {std::nullopt, true}, {"1", true}, {"0", false}, {"", true}, {"no", true}, {" 0", true}}) {
    FakeProfileStore store;
    if (stored) store.values[{"p", "option", "keep_removed"}] = *stored;
    EXPECT_EQ(load_settings(store, "p").keep_removed, keep) << stored.value_or("(missing)");
  }
}

TEST(LoadSettings, MissingFileOrKeysGiveEmptyFields) {
  FakeProfileStore store;
  EXPECT_EQ(load_settings(store, "C:\\p.ini"), (Settings{{"", ""}, {"", ""}}));
  // A settings file written before the last backup was kept.
  store.values[{"p", "option", "dir_from"}] = "C:\\src";
  store.values[{"p", "option", "dir_to"}] = "D:\\bak";
  EXPECT_EQ(load_settings(store, "p"), (Settings{{"C:\\src", "D:\\bak"}, {"", ""}}));
}

// Lengths straddle the limit: 3000 and 2048 are cut to 2047, while 2047 itself comes back whole.
TEST(LoadSettings, AValueLongerThan2047CharactersIsCut) {
  FakeProfileStore store;
  store.values[{"p", "option", "dir_from"}] = std::string(3000, 'x');
  store.values[{"p", "option", "dir_to"}] = std::string(2047, 'y');
  store.values[{"p", "option", "last_backup_to"}] = std::string(2048, 'z');
  const Settings settings = load_settings(store, "p");
  EXPECT_EQ(settings.fields.from, std::string(2047, 'x'));
  EXPECT_EQ(settings.fields.to, std::string(2047, 'y'));
  EXPECT_EQ(settings.last_backup.to, std::string(2047, 'z'));
}

TEST(SaveSettings, WritesTheKeysInTheirOrderThenFlushes) {
  FakeProfileStore store;
  EXPECT_EQ(save_settings(store, "C:\\p.ini", {{"C:\\src", "D:\\bak"}, {"C:\\a", "D:\\b"}}), std::nullopt);
  EXPECT_EQ(store.log,
            (std::vector<std::string>{"write dir_from=C:\\src", "write dir_to=D:\\bak", "write last_backup_from=C:\\a",
                                      "write last_backup_to=D:\\b", "write keep_removed=1", "flush C:\\p.ini"}));
  FakeProfileStore unticked;
  Settings off;
  off.keep_removed = false;
  EXPECT_EQ(save_settings(unticked, "p", off), std::nullopt);
  // Writing "0" and reading it back gives false again, so keep_removed round-trips.
  EXPECT_EQ(load_settings(unticked, "p"), off) << "read back as written";
}

TEST(SaveSettings, EmptyTextsAreWrittenAsEmptyValues) {
  FakeProfileStore store;
  // A default Settings has empty paths but keep_removed true, hence "keep_removed=1".
  EXPECT_EQ(save_settings(store, "p", {}), std::nullopt);
  EXPECT_EQ(store.log, (std::vector<std::string>{"write dir_from=", "write dir_to=", "write last_backup_from=",
                                                 "write last_backup_to=", "write keep_removed=1", "flush p"}));
}

TEST(SaveSettings, AFailedWriteStopsAndGivesUnableToWrite) {
  FakeProfileStore store;
  store.refused_keys.insert("dir_from");
  EXPECT_EQ(save_settings(store, "C:\\Tools\\mirtGUI.ini", {{"a", "b"}, {"c", "d"}}),
            "Unable to write to C:\\Tools\\mirtGUI.ini");
  // The remaining keys are not written; the cache is still flushed.
  EXPECT_EQ(store.log, (std::vector<std::string>{"write dir_from=a", "flush C:\\Tools\\mirtGUI.ini"}));
}

TEST(SaveSettings, AFailedLaterWriteIsReportedToo) {
  // Each later key is refused in turn; the short-circuit chain turns any refusal into the same
  // error text.
  for (const char* key : {"dir_to", "last_backup_from", "last_backup_to", "keep_removed"}) {
    FakeProfileStore store;
    store.refused_keys.insert(key);
    EXPECT_EQ(save_settings(store, "p", {{"a", "b"}, {"c", "d"}}), "Unable to write to p") << key;
  }
}

}  // namespace
}  // namespace mirtgui
