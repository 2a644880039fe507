// A volume's own folders under the walks, over the in-memory fake, whose
// directories can be made volume roots as a drive or a mount point is: at a
// volume's root they are neither removed nor copied and said once; one level
// down, or in a directory that is no volume's root, the same names are
// ordinary entries.

#include "walk/volume_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "report.h"
#include "testing/fake_file_system.h"
#include "walk/prune_walk.h"
#include "walk/update_walk.h"

namespace mirt {
namespace {

constexpr std::int64_t kThen = 1590000000LL * 1000000000;

// "<dir>" or a file's content, by path below its tree.
using Entries = std::vector<std::pair<std::string, std::string>>;

enum class RunMode { restore, first_backup };

struct Cue {
  std::string call, path;
};

struct VolumeCase {
  const char* name;
  Entries source, backup;
  std::vector<std::string> volume_roots;  // "/src", "/dst" or below them
  std::vector<std::string> changes;       // each "call(path)"
  std::vector<std::string> said;          // the lines on standard output but the copies'
  Entries result = {};                    // the backup afterwards: the source's when empty
  RunMode mode = RunMode::restore;
  VolumeNaming naming = VolumeNaming::linux;
  int failures = 0;
  std::vector<Cue> cues = {};
  // Renamed in the source after the update walk: the prune then finds its
  // folder changed and brings it across again.
  std::pair<std::string, std::string> renamed_between_walks = {};
};

void PrintTo(const VolumeCase& volume_case, std::ostream* out) { *out << volume_case.name; }

const std::set<std::string> kChanges = {"copy_file",   "copy_directory", "first_backup_copy", "make_directory",
                                        "remove_tree", "delete_file",    "rename_entry"};

const std::vector<VolumeCase> kCases = {
    {"ABackupOntoAVolumeRootKeepsItsOwnFolders",
     {{"a.txt", "a"}},
     {{"$RECYCLE.BIN", "<dir>"},
      {"$RECYCLE.BIN/S-1-5-21/$R1.txt", "deleted"},
      {"System Volume Information", "<dir>"},
      {"System Volume Information/IndexerVolumeGuid", "g"},
      {"lost+found", "<dir>"},
      {"old.txt", "o"}},
     {"/dst"},
     {"copy_file(/src/a.txt)", "delete_file(/dst/old.txt)"},
     {"left alone: /dst/$RECYCLE.BIN (the volume's own)",
      "left alone: /dst/System Volume Information (the volume's own)", "left alone: /dst/lost+found (the volume's own)",
      "rm file: /dst/old.txt "},
     {{"$RECYCLE.BIN", "<dir>"},
      {"$RECYCLE.BIN/S-1-5-21/$R1.txt", "deleted"},
      {"System Volume Information", "<dir>"},
      {"System Volume Information/IndexerVolumeGuid", "g"},
      {"lost+found", "<dir>"},
      {"a.txt", "a"}}},
    {"TheSameNamesOneLevelDownAreOrdinaryEntries",
     {{"sub", "<dir>"}},
     {{"sub/$RECYCLE.BIN", "<dir>"},
      {"sub/System Volume Information", "<dir>"},
      {"sub/System Volume Information/x", "x"},
      {"sub/lost+found", "l"}},
     {"/dst"},
     {"remove_tree(/dst/sub/$RECYCLE.BIN)", "remove_tree(/dst/sub/System Volume Information)",
      "delete_file(/dst/sub/lost+found)"},
     {"rm dir: /dst/sub/$RECYCLE.BIN ", "rm dir: /dst/sub/System Volume Information ",
      "rm file: /dst/sub/lost+found "}},
    {"TheSameNamesInABackupThatIsNoVolumeRootAreOrdinaryEntries",
     {},
     {{"System Volume Information", "<dir>"}, {"lost+found", "<dir>"}, {"keep.txt", "k"}},
     {},
     {"remove_tree(/dst/System Volume Information)", "remove_tree(/dst/lost+found)", "delete_file(/dst/keep.txt)"},
     {"rm dir: /dst/System Volume Information ", "rm dir: /dst/lost+found ", "rm file: /dst/keep.txt "}},
    {"ASourceVolumeRootsOwnFoldersAreNotCopied",
     {{"$RECYCLE.BIN", "<dir>"},
      {"$RECYCLE.BIN/S-1-5-21/$R1.txt", "deleted"},
      {"System Volume Information", "<dir>"},
      {"System Volume Information/tracking.log", "t"},
      {"lost+found", "<dir>"},
      {"doc.txt", "d"},
      {"photos", "<dir>"},
      {"photos/lost+found", "<dir>"}},
     {},
     {"/src"},
     {"copy_file(/src/doc.txt)", "copy_directory(/src/photos)"},
     {"left alone: /src/$RECYCLE.BIN (the volume's own)",
      "left alone: /src/System Volume Information (the volume's own)",
      "left alone: /src/lost+found (the volume's own)"},
     {{"doc.txt", "d"}, {"photos", "<dir>"}, {"photos/lost+found", "<dir>"}}},
    {"WhatAnEarlierRunCopiedOfTheSourceVolumesOwnFolderGoes",
     {{"System Volume Information", "<dir>"}, {"System Volume Information/tracking.log", "t"}, {"doc.txt", "d"}},
     {{"System Volume Information", "<dir>"}, {"System Volume Information/tracking.log", "t"}, {"doc.txt", "d"}},
     {"/src"},
     {"remove_tree(/dst/System Volume Information)"},
     {"left alone: /src/System Volume Information (the volume's own)", "rm dir: /dst/System Volume Information "},
     {{"doc.txt", "d"}}},
    {"AFolderOfSuchANameGoesNowhereNearTheDestinationVolumesOwn",
     {{"System Volume Information", "<dir>"}, {"System Volume Information/mine.txt", "m"}, {"doc.txt", "d"}},
     {{"System Volume Information", "<dir>"}, {"System Volume Information/IndexerVolumeGuid", "g"}},
     {"/dst"},
     {"copy_file(/src/doc.txt)"},
     {"left alone: /dst/System Volume Information (the volume's own)"},
     {{"System Volume Information", "<dir>"}, {"System Volume Information/IndexerVolumeGuid", "g"}, {"doc.txt", "d"}}},
    {"BetweenTwoVolumeRootsEachKeepsItsOwn",
     {{"System Volume Information", "<dir>"}, {"System Volume Information/s", "s"}, {"doc.txt", "d"}},
     {{"System Volume Information", "<dir>"}, {"System Volume Information/t", "t"}},
     {"/src", "/dst"},
     {"copy_file(/src/doc.txt)"},
     {"left alone: /src/System Volume Information (the volume's own)",
      "left alone: /dst/System Volume Information (the volume's own)"},
     {{"System Volume Information", "<dir>"}, {"System Volume Information/t", "t"}, {"doc.txt", "d"}}},
    {"AMountPointBelowTheRootHasItsOwnToo",
     {{"stick", "<dir>"}, {"stick/lost+found", "<dir>"}, {"stick/f", "f"}},
     {{"stick", "<dir>"}, {"stick/lost+found", "<dir>"}, {"stick/lost+found/#12", "x"}},
     {"/src/stick", "/dst/stick"},
     {"copy_file(/src/stick/f)"},
     {"left alone: /src/stick/lost+found (the volume's own)", "left alone: /dst/stick/lost+found (the volume's own)"},
     {{"stick", "<dir>"}, {"stick/lost+found", "<dir>"}, {"stick/lost+found/#12", "x"}, {"stick/f", "f"}}},
    {"WindowsNamesThemInAnyLetterCaseAndKeepsNoLostAndFound",
     {},
     {{"system volume information", "<dir>"}, {"$Recycle.Bin", "<dir>"}, {"lost+found", "<dir>"}},
     {"/dst"},
     {"remove_tree(/dst/lost+found)"},
     {"left alone: /dst/$Recycle.Bin (the volume's own)",
      "left alone: /dst/system volume information (the volume's own)", "rm dir: /dst/lost+found "},
     {{"system volume information", "<dir>"}, {"$Recycle.Bin", "<dir>"}},
     RunMode::restore,
     VolumeNaming::windows},
    {"LinuxNamesThemExactly",
     {},
     {{"LOST+FOUND", "<dir>"}, {"system volume information", "<dir>"}, {"lost+found", "<dir>"}},
     {"/dst"},
     {"remove_tree(/dst/LOST+FOUND)", "remove_tree(/dst/system volume information)"},
     {"left alone: /dst/lost+found (the volume's own)", "rm dir: /dst/LOST+FOUND ",
      "rm dir: /dst/system volume information "},
     {{"lost+found", "<dir>"}}},
    {"AFirstBackupOfAVolumeRootGoesAroundItsOwnFolders",
     {{"System Volume Information", "<dir>"},
      {"System Volume Information/s", "s"},
      {"d", "<dir>"},
      {"d/f", "f"},
      {"t.txt", "t"}},
     {},
     {"/src"},
     {"first_backup_copy(/src/d)", "copy_file(/src/t.txt)"},
     {"left alone: /src/System Volume Information (the volume's own)"},
     {{"d", "<dir>"}, {"d/f", "f"}, {"t.txt", "t"}},
     RunMode::first_backup},
    {"AFirstBackupOntoAVolumeRootGoesAroundItsOwnFolders",
     {{"System Volume Information", "<dir>"}, {"System Volume Information/mine", "m"}, {"t.txt", "t"}},
     {{"System Volume Information", "<dir>"}},
     {"/dst"},
     {"copy_file(/src/t.txt)"},
     {"left alone: /dst/System Volume Information (the volume's own)"},
     {{"System Volume Information", "<dir>"}, {"t.txt", "t"}},
     RunMode::first_backup},
    {"AFirstBackupOfAnOrdinaryFolderIsStillOneCopy",
     {{"System Volume Information", "<dir>"}, {"System Volume Information/s", "s"}, {"t.txt", "t"}},
     {},
     {},
     {"first_backup_copy(/src)"},
     {},
     {},
     RunMode::first_backup},
    {"AVolumeRootWhoseRootCannotBeToldKeepsTheEntry",
     {{"a", "a"}},
     {{"lost+found", "<dir>"}, {"old", "o"}},
     {"/dst"},
     {"copy_file(/src/a)", "delete_file(/dst/old)"},
     {"rm file: /dst/old "},
     {{"lost+found", "<dir>"}, {"a", "a"}},
     RunMode::restore,
     VolumeNaming::linux,
     1,
     {{"volume_root", "/dst"}}},
    {"ASourceWhoseRootCannotBeToldCopiesNothingOfItAndKeepsItsBackup",
     {{"lost+found", "<dir>"}, {"lost+found/x", "x"}},
     {{"lost+found", "<dir>"}, {"lost+found/y", "y"}},
     {},
     {},
     {},
     {{"lost+found", "<dir>"}, {"lost+found/y", "y"}},
     RunMode::restore,
     VolumeNaming::linux,
     1,
     {{"volume_root", "/src"}}},
    {"ASourceRootListedAgainDuringTheRunSaysItsOwnFoldersOnce",
     {{"System Volume Information", "<dir>"}, {"a", "a"}},
     {{"gone", "g"}},
     {"/src"},
     {"copy_file(/src/a)", "copy_file(/src/b)", "delete_file(/dst/gone)", "delete_file(/dst/a)"},
     {"left alone: /src/System Volume Information (the volume's own)", "rm file: /dst/gone ", "rm file: /dst/a "},
     {{"b", "a"}},
     RunMode::restore,
     VolumeNaming::linux,
     0,
     {},
     {"a", "b"}},
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::map<std::string, std::string> tree_of(const Entries& entries) {
  std::map<std::string, std::string> tree;
  for (const auto& [path, what] : entries) tree[path] = what == "<dir>" ? what : what + " @1590000000";
  // Parents the entries imply are there too.
  for (const auto& [path, what] : entries)
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      tree[path.substr(0, slash)] = "<dir>";
  return tree;
}

class VolumeFoldersTest : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeFoldersTest, AreLeftAloneAtAVolumesRootOnly) {
  const VolumeCase& c = GetParam();
  testing::FakeFileSystem fs(RunRoots{"/src", "/dst"}, c.naming);
  fs.add_directory("/src");
  fs.add_directory("/dst");
  for (const std::string& root : c.volume_roots) fs.add_volume_root(root);
  const auto add = [&](const std::string& dir, const Entries& entries) {
    for (const auto& [path, what] : entries) {
      if (what == "<dir>")
        fs.add_directory(dir + "/" + path);
      else
        fs.add_file(dir + "/" + path, what, kThen);
    }
  };
  add("/src", c.source);
  add("/dst", c.backup);
  for (const Cue& cue : c.cues) fs.fail(cue.call, cue.path, "Permission denied");

  Report report;
  testing::FakeCopier copier(fs, report);
  VolumeFolders volume_folders(fs);
  WalkServices services{fs, copier, report, volume_folders, fs.clock(), c.mode == RunMode::first_backup};
  std::string err;
  const std::unique_ptr<HeldDirectory> held = fs.hold("/src", &err);
  ASSERT_TRUE(held) << err;
  PathBuffer source, destination;
  ASSERT_TRUE(source.assign("/src") && destination.assign("/dst"));
  flush_stdout();
  ::testing::internal::CaptureStdout();
  if (c.mode == RunMode::first_backup)
    first_backup_walk(*held, source, destination, services);
  else
    update_walk(*held, source, destination, services);
  if (!c.renamed_between_walks.first.empty())
    fs.move("/src/" + c.renamed_between_walks.first, "/src/" + c.renamed_between_walks.second);
  prune_walk(destination, source, *held, services);
  flush_stdout();
  const std::vector<std::string> said = lines_of(::testing::internal::GetCapturedStdout());

  std::vector<std::string> changes, expected_changes = c.changes, expected_said = c.said;
  for (const std::string& call : fs.calls())
    if (kChanges.count(call.substr(0, call.find('(')))) changes.push_back(call);
  std::sort(changes.begin(), changes.end());
  std::sort(expected_changes.begin(), expected_changes.end());
  std::sort(expected_said.begin(), expected_said.end());
  EXPECT_EQ(changes, expected_changes);
  EXPECT_EQ(said, expected_said);
  EXPECT_EQ(fs.tree("/dst"), tree_of(c.result.empty() ? c.source : c.result));
  Entries source_now = c.source;
  for (auto& [path, what] : source_now)
    if (path == c.renamed_between_walks.first) path = c.renamed_between_walks.second;
  EXPECT_EQ(fs.tree("/src"), tree_of(source_now)) << "the source changed";
  EXPECT_EQ(report.failures(), c.failures);
}

INSTANTIATE_TEST_SUITE_P(Cases, VolumeFoldersTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mirt
