// Names a medium folds together, beyond ASCII: exFAT folds é and É, σ and Σ,
// ά and Ά, д and Д as one name, FAT32 folds ASCII letters only and stores
// no other, the rest tell every spelling apart. The second of two source
// names the backup would take for one is refused and neither overwrites the
// other; a case-only rename is a rename; a stick restored from is compared
// by the spellings it lists, whatever it answers for another.

#include <string>
#include <utility>
#include <vector>

#include "support/media_fixture.h"

namespace mirt::test {
namespace {

// The media whose driver folds letters beyond ASCII.
bool folds_beyond_ascii(const Medium& medium) { return std::string(medium.name) == "exfat"; }
// FAT32 through fusefat refuses every name with a letter beyond ASCII.
bool stores_non_ascii_names(const Medium& medium) { return std::string(medium.name) != "fat32"; }

// Each pair as lower and upper case: é É, σ Σ, ά Ά, дом ДОМ.
const std::vector<std::pair<std::string, std::string>> kPairs = {
    {"\xC3\xA9.txt", "\xC3\x89.txt"},
    {"\xCF\x83", "\xCE\xA3"},
    {"\xCE\xAC.md", "\xCE\x86.md"},
    {"\xD0\xB4\xD0\xBE\xD0\xBC", "\xD0\x94\xD0\x9E\xD0\x9C"},
};

constexpr char kTwinReason[] =
    "another entry's name differs from it only in letter case, which the backup does not tell apart; left as it is";

// The first of `a` and `b` in the source directory's listing order.
std::string listed_first(const fs::path& dir, const std::string& a, const std::string& b) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == a || name == b) return name;
  }
  return {};
}

TEST_P(MediaTest, OfTwoNamesTheMediumFoldsBeyondAsciiTheSecondIsRefusedAndNeitherOverwritesTheOther) {
  for (const auto& [lower, upper] : kPairs) {
    write_file(src / lower, "lower " + lower);
    write_file(src / upper, "UPPER " + upper);
  }
  const auto source_before = snapshot(src);
  for (const RunMode& mode : kRunModes) {
    for (int pass = 0; pass < 2; ++pass) {
      const ProcessResult result = run(in_mode({arg(src), arg(bak)}, mode));
      const std::string said =
          mode.name + std::string(" pass ") + std::to_string(pass) + "\n" + result.out + result.err;
      EXPECT_EQ(snapshot(src), source_before) << said;
      // A source folder changed just before the run is listed again, and its refusals said again.
      for (const std::string& line : unexpected_failures(result)) {
        EXPECT_TRUE(folds_beyond_ascii(GetParam())) << said;
        EXPECT_NE(line.find(kTwinReason), std::string::npos) << said;
      }
      // Whatever the backup holds, it holds under that file's own name.
      for (const std::string& name : names_in(bak)) EXPECT_EQ(read_file(bak / name), read_file(src / name)) << said;
      if (!stores_non_ascii_names(GetParam())) {
        EXPECT_EQ(names_in(bak), std::set<std::string>{}) << said;
        continue;
      }
      if (!folds_beyond_ascii(GetParam())) {
        EXPECT_EQ(result.status, 0) << said;
        EXPECT_EQ(names_in(bak).size(), 2 * kPairs.size()) << said;
        continue;
      }
      EXPECT_EQ(result.status, 1) << said;
      std::set<std::string> kept;
      for (const auto& [lower, upper] : kPairs) {
        const std::string first = listed_first(src, lower, upper), second = first == lower ? upper : lower;
        kept.insert(first);
        EXPECT_NE(result.err.find("getdents64(" + arg(src / second) + "): " + kTwinReason), std::string::npos) << said;
      }
      EXPECT_EQ(names_in(bak), kept) << said;
      if (pass == 1) {
        EXPECT_EQ(copies(result), std::vector<std::string>{}) << said;
      }
    }
  }
}

// A twin that turns up later and is listed first would land on the copy the
// backup holds of the other: it is refused, and the other's copy stays.
TEST_P(MediaTest, ATwinNewToTheSourceNeverLandsOnTheBackupsCopyOfTheOther) {
  if (!stores_non_ascii_names(GetParam())) GTEST_SKIP() << GetParam().name << " stores no such names";
  for (const auto& [lower, upper] : kPairs) write_file(src / lower / "f", "lower " + lower);
  write_file(src / "\xC3\xA9t\xC3\xA9", "lower file");
  ASSERT_EQ(run({arg(src), arg(bak)}).status, 0);
  const auto backup_before = snapshot(bak);
  for (const auto& [lower, upper] : kPairs) write_file(src / upper / "g", "UPPER, a longer text " + upper);
  write_file(src / "\xC3\x89T\xC3\x89", "UPPER file, longer");
  for (int pass = 0; pass < 2; ++pass) {
    const ProcessResult result = run({arg(src), arg(bak), "restore"});
    if (folds_beyond_ascii(GetParam())) {
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_EQ(snapshot(bak), backup_before) << result.out << result.err;
      for (const std::string& line : unexpected_failures(result))
        EXPECT_NE(line.find(kTwinReason), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(names_in(bak).size(), 2 * kPairs.size() + 2) << result.out;
      expect_same_contents();
    }
  }
}

TEST_P(MediaTest, ANonAsciiCaseOnlyRenameIsPreviewedAsTheRunMakesItAndConvergesInOneRun) {
  if (!stores_non_ascii_names(GetParam())) GTEST_SKIP() << GetParam().name << " stores no such names";
  const std::string file = "\xC3\xA9t\xC3\xA9.txt", file_renamed = "\xC3\x89T\xC3\x89.txt";
  const std::string dir = "\xD0\xB4\xD0\xBE\xD0\xBC", dir_renamed = "\xD0\x94\xD0\x9E\xD0\x9C";
  const std::string greek = "\xCF\x83\xCE\xAC", greek_renamed = "\xCE\xA3\xCE\x86";
  write_file(src / file, "summer");
  write_file(src / dir / "y", "house");
  write_file(src / greek / "z", "greek");
  ASSERT_EQ(run({arg(src), arg(bak)}).status, 0);
  fs::rename(src / file, src / file_renamed);
  fs::rename(src / dir, src / dir_renamed);
  fs::rename(src / greek, src / greek_renamed);

  const auto backup_before = snapshot(bak);
  const ProcessResult preview = run({arg(src), arg(bak), "preview"});
  EXPECT_EQ(snapshot(bak), backup_before) << "the preview changed the backup";
  const ProcessResult result = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(split_preview(preview.out).plan, copies(result)) << preview.out << result.out;
  if (folds_beyond_ascii(GetParam())) {
    EXPECT_EQ(copies(result), std::vector<std::string>{}) << result.out;
  }
  EXPECT_EQ(names_in(bak), (std::set<std::string>{file_renamed, dir_renamed, greek_renamed})) << result.out;
  EXPECT_EQ(read_file(bak / file_renamed), "summer");
  EXPECT_EQ(read_file(bak / dir_renamed / "y"), "house");
  EXPECT_EQ(read_file(bak / greek_renamed / "z"), "greek");
  const ProcessResult again = run({arg(src), arg(bak), "restore"});
  EXPECT_EQ(copies(again), std::vector<std::string>{}) << again.out;
}

// The stick (the source here) holds Foo, the disk's folder FOO: however the
// stick answers for FOO, the disk ends with the stick's spelling only, its
// files the stick's.
TEST_P(MediaTest, ARestoreFromTheMediumIntoADiskFolderHoldingTheOtherSpellingConvergesToTheMediums) {
  std::vector<std::pair<std::string, std::string>> spellings = {{"Foo", "FOO"}};
  if (stores_non_ascii_names(GetParam())) spellings.push_back({"D\xC3\xA9j\xC3\xA0", "D\xC3\x89J\xC3\x80"});
  const fs::path work = tree / "work";
  std::set<std::string> on_stick;
  for (const auto& [stick, disk] : spellings) {
    for (int i = 0; i < 3; ++i) write_file(bak / stick / ("f" + std::to_string(i)), "stick " + std::to_string(i));
    write_file(work / disk / "f0", "disk");
    write_file(work / disk / "only-on-disk", "old");
    on_stick.insert(stick);
  }
  const auto stick_before = snapshot(bak);
  const ProcessResult preview = run({arg(bak), arg(work), "preview"});
  const ProcessResult result = run({arg(bak), arg(work), "restore"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(split_preview(preview.out).plan, copies(result)) << preview.out << result.out;
  EXPECT_EQ(snapshot(bak), stick_before) << "the source was written";
  EXPECT_EQ(names_in(work), on_stick) << result.out;
  for (const auto& [stick, disk] : spellings) {
    EXPECT_EQ(names_in(work / stick), (std::set<std::string>{"f0", "f1", "f2"})) << result.out;
    EXPECT_EQ(read_file(work / stick / "f0"), "stick 0");
  }
  const ProcessResult again = run({arg(bak), arg(work), "restore"});
  EXPECT_EQ(copies(again), std::vector<std::string>{}) << again.out;
  EXPECT_EQ(split_preview(run({arg(bak), arg(work), "preview"}).out).plan, std::vector<std::string>{});
}

}  // namespace
}  // namespace mirt::test
