// The walks where one side folds letter case, over the in-memory fake told
// to fold as a stick does: two source names the backup takes for one are
// never written one over the other, a case-only rename is a rename, and a
// source that folds (a stick restored from) is compared by the spellings it
// lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "names/folding.h"
#include "report.h"
#include "testing/fake_file_system.h"
#include "walk/prune_walk.h"
#include "walk/update_walk.h"
#include "walk/volume_folders.h"

namespace mirt {
namespace {

constexpr std::int64_t kThen = 1590000000;

struct FoldingCase {
  const char* name;
  const char* folded_side;  // "/src" or "/dst"
  NameFolding folding;
  std::map<std::string, std::string> source, backup;  // path -> content, or "<dir>"
  std::vector<std::string> changes;                   // in order
  std::map<std::string, std::string> result;          // the backup afterwards, as the fake shows it
  int failures = 0;
};

// é, É; σ, Σ; ά, Ά; дом, ДОМ
#define E_LOWER "\xC3\xA9"
#define E_UPPER "\xC3\x89"
#define SIGMA_LOWER "\xCF\x83"
#define SIGMA_UPPER "\xCE\xA3"
#define ALPHA_LOWER "\xCE\xAC"
#define ALPHA_UPPER "\xCE\x86"
#define DOM_LOWER "\xD0\xB4\xD0\xBE\xD0\xBC"
#define DOM_UPPER "\xD0\x94\xD0\x9E\xD0\x9C"

std::string at_then(const std::string& content) { return content + " @" + std::to_string(kThen); }

const FoldingCase kCases[] = {
    // Listed in byte order, É before é: É is copied, é refused.
    {"NonAsciiTwinsOnAFoldingBackup",
     "/dst",
     NameFolding::unicode,
     {{E_LOWER ".txt", "lower"}, {E_UPPER ".txt", "UPPER"}},
     {},
     {"copy_file(/src/" E_UPPER ".txt)"},
     {{E_UPPER ".txt", at_then("UPPER")}},
     1},
    {"TwinsInsideANewFolderCopiedWhole",
     "/dst",
     NameFolding::unicode,
     {{"d", "<dir>"}, {"d/" SIGMA_LOWER, "lower"}, {"d/" SIGMA_UPPER, "UPPER"}, {"d/" ALPHA_UPPER, "A"}},
     {},
     {"copy_directory(/src/d)"},
     {{"d", "<dir>"}, {"d/" SIGMA_UPPER, at_then("UPPER")}, {"d/" ALPHA_UPPER, at_then("A")}},
     1},
    // The backup's copy of the refused twin's partner is never overwritten.
    {"TwinNeverOverwritesTheBackupsCopy",
     "/dst",
     NameFolding::unicode,
     {{ALPHA_LOWER, "new"}, {ALPHA_UPPER, "kept"}},
     {{ALPHA_UPPER, "kept"}},
     {},
     {{ALPHA_UPPER, at_then("kept")}},
     1},
    // A twin new to the source, listed first, while the backup holds the
    // other under its own spelling: neither is written over the other.
    {"NewTwinNeverLandsOnTheOthersCopy",
     "/dst",
     NameFolding::unicode,
     {{E_UPPER ".txt", "UPPER, longer"},
      {E_LOWER ".txt", "lower"},
      {DOM_UPPER, "<dir>"},
      {DOM_UPPER "/g", "g"},
      {DOM_LOWER, "<dir>"},
      {DOM_LOWER "/f", "f"}},
     {{E_LOWER ".txt", "lower"}, {DOM_LOWER, "<dir>"}, {DOM_LOWER "/f", "f"}},
     {},
     {{E_LOWER ".txt", at_then("lower")}, {DOM_LOWER, "<dir>"}, {DOM_LOWER "/f", at_then("f")}},
     4},
    // Where only ASCII letters fold (FAT), é and É are two names.
    {"NonAsciiNamesApartWhereOnlyAsciiFolds",
     "/dst",
     NameFolding::ascii,
     {{E_LOWER, "lower"}, {E_UPPER, "UPPER"}, {"Readme", "first"}, {"README", "second"}},
     {},
     {"copy_file(/src/README)", "copy_file(/src/" E_UPPER ")", "copy_file(/src/" E_LOWER ")"},
     {{E_LOWER, at_then("lower")}, {E_UPPER, at_then("UPPER")}, {"README", at_then("second")}},
     1},
    {"NonAsciiCaseOnlyRenameOfAFile",
     "/dst",
     NameFolding::unicode,
     {{E_UPPER "T" E_UPPER, "summer"}},
     {{E_LOWER "t" E_LOWER, "summer"}},
     {"rename_entry(/dst/" E_LOWER "t" E_LOWER ")"},
     {{E_UPPER "T" E_UPPER, at_then("summer")}}},
    {"NonAsciiCaseOnlyRenameOfAFolder",
     "/dst",
     NameFolding::unicode,
     {{DOM_UPPER, "<dir>"}, {DOM_UPPER "/f", "f"}},
     {{DOM_LOWER, "<dir>"}, {DOM_LOWER "/f", "f"}},
     {"rename_entry(/dst/" DOM_LOWER ")"},
     {{DOM_UPPER, "<dir>"}, {DOM_UPPER "/f", at_then("f")}}},
    // A stick restored onto a disk that tells case apart: the backup's other
    // spelling is no entry of the source's, whatever the stick answers for it.
    {"RestoreFromAFoldingSourceKeepsItsSpellingOnly",
     "/src",
     NameFolding::unicode,
     {{"Foo", "<dir>"}, {"Foo/x", "stick"}, {"D" E_LOWER "j" ALPHA_LOWER, "d"}},
     {{"FOO", "<dir>"}, {"FOO/x", "disk"}, {"D" E_UPPER "J" ALPHA_UPPER, "d"}},
     {"copy_file(/src/D" E_LOWER "j" ALPHA_LOWER ")", "copy_directory(/src/Foo)",
      "delete_file(/dst/D" E_UPPER "J" ALPHA_UPPER ")", "remove_tree(/dst/FOO)"},
     {{"D" E_LOWER "j" ALPHA_LOWER, at_then("d")}, {"Foo", "<dir>"}, {"Foo/x", at_then("stick")}}},
};

void PrintTo(const FoldingCase& c, std::ostream* out) { *out << c.name; }

class FoldingWalksTest : public ::testing::TestWithParam<FoldingCase> {};

TEST_P(FoldingWalksTest, MakeTheCasesChangesAndNoOther) {
  const FoldingCase& c = GetParam();
  testing::FakeFileSystem fs(RunRoots{"/src", "/dst"});
  fs.add_directory("/src");
  fs.add_directory("/dst");
  const auto make = [&fs](const std::string& root, const std::map<std::string, std::string>& items) {
    for (const auto& [path, what] : items) {
      if (what == "<dir>")
        fs.add_directory(root + "/" + path);
      else
        fs.add_file(root + "/" + path, what, kThen * 1000000000);
    }
  };
  make("/src", c.source);
  make("/dst", c.backup);
  fs.fold_names(c.folded_side, c.folding);
  const std::map<std::string, std::string> source_before = fs.tree("/src");

  Report report;
  testing::FakeCopier copier(fs, report);
  std::string err;
  const std::unique_ptr<HeldDirectory> held = fs.hold("/src", &err);
  ASSERT_TRUE(held) << err;
  PathBuffer from, to;
  ASSERT_TRUE(from.assign("/src") && to.assign("/dst"));
  VolumeFolders volume_folders(fs);
  // Started after the trees were made: the source's listing is not read again.
  WalkServices services{fs, copier, report, volume_folders, fs.clock() + 10 * 1000000000LL};
  update_walk(*held, from, to, services);
  prune_walk(to, from, *held, services);

  std::vector<std::string> changes;
  for (const std::string& call : fs.calls())
    for (const char* change : {"copy_file(", "copy_directory(", "remove_tree(", "delete_file(", "rename_entry("})
      if (call.rfind(change, 0) == 0) changes.push_back(call);
  EXPECT_EQ(changes, c.changes);
  EXPECT_EQ(fs.tree("/dst"), c.result);
  EXPECT_EQ(fs.tree("/src"), source_before);
  EXPECT_EQ(report.failures(), c.failures);
}

INSTANTIATE_TEST_SUITE_P(Cases, FoldingWalksTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mirt
