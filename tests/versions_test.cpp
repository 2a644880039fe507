// What a run removes or replaces is kept in the versions folder at the root
// of its destination: each old entry under its path, with its content and
// time, in a folder named by the run's start. The mirror outside it is the
// source, a restore never brings it along, and folders past their days go.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

const std::string kVersions = ".mirt-versions";

// A tree's account without the versions folder at its root.
std::map<std::string, std::string> mirror_of(const fs::path& root) {
  std::map<std::string, std::string> entries = snapshot(root);
  std::erase_if(entries, [](const auto& entry) {
    return entry.first == kVersions || entry.first.rfind(kVersions + "/", 0) == 0;
  });
  return entries;
}

// The run folders in `root`'s versions folder, by name.
std::vector<std::string> run_folders(const fs::path& root) {
  std::vector<std::string> names;
  if (!fs::exists(root / kVersions)) return names;
  for (const auto& entry : fs::directory_iterator(root / kVersions)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::file_time_type days_ago(int days) { return fs::file_time_type::clock::now() - std::chrono::hours(24 * days); }

class VersionsTest : public MirrorTest {
 protected:
  KeptDays keeping{"30"};
};

TEST_F(VersionsTest, WhatARestoreRemovesOrReplacesIsKeptWithItsContentAndTimeAndTheMirrorIsTheSource) {
  write_file(src / "gone.txt", "removed by mistake");
  write_file(src / "changed.txt", "the old text");
  write_file(src / "folder" / "inner" / "deep.txt", "deep");
  write_file(src / "folder" / "top.txt", "top");
  write_file(src / "becomes_folder", "a file first");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  const auto old_time = days_ago(3);
  for (const char* name : {"gone.txt", "changed.txt", "folder/inner/deep.txt", "becomes_folder"})
    fs::last_write_time(bak / name, old_time);
  const std::map<std::string, std::string> before = snapshot(bak);

  fs::remove(src / "gone.txt");
  write_file(src / "changed.txt", "the new, longer text");
  fs::remove_all(src / "folder");
  fs::remove(src / "becomes_folder");
  write_file(src / "becomes_folder" / "now.txt", "now a folder");
  const ProcessResult run = mirt({arg(src), arg(bak), "restore"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(mirror_of(bak), snapshot(src));

  const std::vector<std::string> runs = run_folders(bak);
  ASSERT_EQ(runs.size(), 1u);
  const fs::path kept = bak / kVersions / runs[0];
  std::map<std::string, std::string> held = snapshot(kept);
  // Each old entry under its path, as the backup held it: kind, size, time, content.
  for (const char* name : {"gone.txt", "changed.txt", "folder", "folder/inner", "folder/inner/deep.txt",
                           "folder/top.txt", "becomes_folder"}) {
    EXPECT_EQ(held[name], before.at(name)) << name;
  }
  EXPECT_EQ(held.size(), 7u) << "only what the run removed or replaced";

  const std::string where = " (kept in " + arg(fs::path(kVersions) / runs[0]) + ") ";
  EXPECT_NE(run.out.find("rm file: " + arg(bak / "gone.txt") + where), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("rm dir: " + arg(bak / "folder") + where), std::string::npos) << run.out;
  const RunErrors closing = split_run_line(run.err);
  ASSERT_TRUE(closing.totals) << run.err;
  // Removed: gone.txt, the folder with its four entries, the file that became a folder.
  EXPECT_EQ(closing.totals->removed, 6u);
  EXPECT_EQ(closing.totals->in_versions, 7u) << "the six removed and the one replaced";

  const ProcessResult again = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(copy_and_removal_lines(again.out), std::vector<std::string>{}) << "the versions folder is never compared";
  EXPECT_EQ(snapshot(kept), held);
}

TEST_F(VersionsTest, ARestoreFromTheBackupLeavesItsVersionsBehindAndASwappedRestoreKeepsWhatItOverwrites) {
  write_file(src / "notes.txt", "first");
  write_file(src / "old.txt", "old");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  fs::remove(src / "old.txt");
  ASSERT_EQ(mirt({arg(src), arg(bak), "restore"}).status, 0);
  ASSERT_EQ(run_folders(bak).size(), 1u);

  const fs::path fresh = tree / "fresh";
  const ProcessResult to_fresh = mirt({arg(bak), arg(fresh), "restore"});
  EXPECT_EQ(to_fresh.status, 0) << to_fresh.err;
  EXPECT_EQ(snapshot(fresh), mirror_of(bak));
  EXPECT_FALSE(fs::exists(fresh / kVersions));
  // A first backup copies a tree whole where nothing stands in its way: the versions folder does.
  const fs::path first = tree / "first";
  const ProcessResult to_first = mirt({arg(bak), arg(first)});
  EXPECT_EQ(to_first.status, 0) << to_first.err;
  EXPECT_EQ(snapshot(first), mirror_of(bak));
  EXPECT_FALSE(fs::exists(first / kVersions));

  // The user worked on, then restored in the wrong direction.
  write_file(src / "notes.txt", "a day's work, not yet backed up");
  write_file(src / "new.txt", "also new");
  fs::last_write_time(src / "notes.txt", fs::file_time_type::clock::now());
  const ProcessResult swapped = mirt({arg(bak), arg(src), "restore"});
  EXPECT_EQ(swapped.status, 0) << swapped.err;
  EXPECT_EQ(mirror_of(src), mirror_of(bak));
  const std::vector<std::string> runs = run_folders(src);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(read_file(src / kVersions / runs[0] / "notes.txt"), "a day's work, not yet backed up");
  EXPECT_EQ(read_file(src / kVersions / runs[0] / "new.txt"), "also new");
}

TEST_F(VersionsTest, RunFoldersPastTheirDaysAreDroppedAndNothingElseInTheVersionsFolder) {
  write_file(src / "a.txt", "a");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  for (const char* name : {"2020-01-01 10-00-00", "2021-06-30 23-59-59"})
    write_file(bak / kVersions / name / "x.txt", "long ago");
  const std::string recent = run_folder_for(std::time(nullptr) - 2 * 86400);
  write_file(bak / kVersions / recent / "y.txt", "two days ago");
  write_file(bak / kVersions / "my own notes" / "keep.txt", "the user's");
  write_file(bak / kVersions / "2020-02-30 10-00-00" / "odd.txt", "no such day");
  const ProcessResult run = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("dropped 2 runs of versions older than 30 days"), std::string::npos) << run.out;
  EXPECT_EQ(run_folders(bak), (std::vector<std::string>{"2020-02-30 10-00-00", recent, "my own notes"}));
  EXPECT_EQ(mirror_of(bak), snapshot(src));
}

TEST_F(VersionsTest, KeepingOffDeletesAsBeforeCreatesNothingAndStillLeavesTheVersionsFolderAlone) {
  write_file(src / "a.txt", "a");
  write_file(src / "b.txt", "b");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  fs::remove(src / "a.txt");
  {
    KeptDays off("0");
    const ProcessResult run = mirt({arg(src), arg(bak), "restore"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(removal_lines(run.out), std::vector<std::string>{"rm file: " + arg(bak / "a.txt") + " "});
    EXPECT_FALSE(fs::exists(bak / kVersions));
    // Kept by earlier runs: turning keeping off drops none of it.
    write_file(bak / kVersions / "2020-01-01 10-00-00" / "x.txt", "kept before");
    fs::remove(src / "b.txt");
    write_file(src / "c.txt", "c");
    const ProcessResult later = mirt({arg(src), arg(bak), "restore"});
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(read_file(bak / kVersions / "2020-01-01 10-00-00" / "x.txt"), "kept before");
    EXPECT_EQ(mirror_of(bak), snapshot(src));
  }
}

TEST_F(VersionsTest, ADaysValueThatIsNoWholeNumberIsRefusedBeforeAnythingChanges) {
  write_file(src / "a.txt", "a");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  fs::remove(src / "a.txt");
  const std::map<std::string, std::string> before = snapshot(bak);
  for (const char* days : {"thirty", "-1", "7 days", "99999999"}) {
    KeptDays odd(days);
    const ProcessResult run = mirt({arg(src), arg(bak), "restore"});
    EXPECT_EQ(run.status, 255) << days;
    EXPECT_EQ(run.err, std::string("mirt: MIRT_KEEP_DAYS must be a whole number of days from 0 (keep nothing) to "
                                   "36500, not \"") +
                           days + "\"; nothing was copied or removed" + kLineEnd);
    EXPECT_EQ(snapshot(bak), before) << days;
  }
}

TEST_F(VersionsTest, OnlyTheVersionsFolderAtARootIsTheEnginesOwnAndItNeverCountsAsContent) {
  // Deeper down it is an ordinary folder of the user's, mirrored as any.
  write_file(src / "project" / kVersions / "mine.txt", "the user's own");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  EXPECT_EQ(read_file(bak / "project" / kVersions / "mine.txt"), "the user's own");
  fs::remove_all(src / "project" / kVersions);
  ASSERT_EQ(mirt({arg(src), arg(bak), "restore"}).status, 0);
  EXPECT_FALSE(fs::exists(bak / "project" / kVersions));
  ASSERT_EQ(run_folders(bak).size(), 1u);

  // A source holding nothing but a versions folder is empty: over a
  // backup with entries it is refused; over one with only versions, not.
  const fs::path only_versions = tree / "only_versions";
  write_file(only_versions / kVersions / "2026-12-01 10-00-00" / "x.txt", "x");
  const ProcessResult refused = mirt({arg(only_versions), arg(bak), "restore"});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("is empty and to_dir"), std::string::npos) << refused.err;
  const fs::path empty_backup = tree / "empty_backup";
  write_file(empty_backup / kVersions / "2026-12-01 10-00-00" / "y.txt", "y");
  const ProcessResult accepted = mirt({arg(only_versions), arg(empty_backup), "restore"});
  EXPECT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_EQ(read_file(empty_backup / kVersions / "2026-12-01 10-00-00" / "y.txt"), "y");
  EXPECT_FALSE(fs::exists(empty_backup / kVersions / "2026-12-01 10-00-00" / "x.txt"));
}

TEST_F(VersionsTest, WhereNothingCanBeKeptTheRemovalIsMadeAsWithoutKeepingAndItsLineSaysWhy) {
  write_file(src / "a.txt", "a");
  write_file(src / "b.txt", "b");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  // A file of the user's stands where the versions folder would be made.
  write_file(bak / kVersions, "in the way");
  fs::remove(src / "a.txt");
  const ProcessResult run = mirt({arg(src), arg(bak), "restore"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> removals = removal_lines(run.out);
  ASSERT_EQ(removals.size(), 1u) << run.out;
  EXPECT_EQ(removals[0].rfind("rm file: " + arg(bak / "a.txt") + " (not kept: ", 0), 0u) << removals[0];
  EXPECT_FALSE(fs::exists(bak / "a.txt"));
  EXPECT_EQ(read_file(bak / kVersions), "in the way") << "the engine's name, but the user's file: left alone";
  EXPECT_EQ(mirror_of(bak), snapshot(src));
}

TEST_F(VersionsTest, APreviewSaysWhatTheRunWouldKeepBeforeItsSummaryAndTheRunKeepsThat) {
  write_file(src / "stale.txt", "stale");
  write_file(src / "folder" / "inner.txt", "inner");
  write_file(src / "edited.txt", "before");
  ASSERT_EQ(mirt({arg(src), arg(bak)}).status, 0);
  write_file(bak / kVersions / run_folder_for(std::time(nullptr) - 86400) / "many" / "kept.txt", "kept before");
  fs::remove(src / "stale.txt");
  fs::remove_all(src / "folder");
  write_file(src / "edited.txt", "after, longer");
  write_file(src / "new.txt", "new");
  const ProcessResult preview = mirt({arg(src), arg(bak), "preview"});
  EXPECT_EQ(preview.status, 0) << preview.err;
  const std::vector<std::string> said = lines_of(preview.out);
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(said[said.size() - 2], "preview: keep 3 removed and 1 replaced entries in .mirt-versions");
  // Held: stale.txt, folder, folder/inner.txt and edited.txt; what is kept does not count.
  EXPECT_EQ(said.back(), "preview: copy 2 files (16 bytes), remove 3 of 4 entries, overwrite 0 newer files");
  EXPECT_EQ(run_folders(bak).size(), 1u) << "a preview makes nothing";
  {
    KeptDays off("0");
    const ProcessResult unkept = mirt({arg(src), arg(bak), "preview"});
    EXPECT_EQ(unkept.out.find("preview: keep"), std::string::npos) << unkept.out;
  }
  const ProcessResult run = mirt({arg(src), arg(bak), "restore"});
  const RunErrors closing = split_run_line(run.err);
  ASSERT_TRUE(closing.totals) << run.err;
  EXPECT_EQ(closing.totals->removed, 3u);
  EXPECT_EQ(closing.totals->in_versions, 4u);
}

}  // namespace
}  // namespace mirt::test
