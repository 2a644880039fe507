/*
 * Drives kept_newer with one file, sub\f.txt, whose source, before and after stamps each case
 * sets. A missing source or after stamp leaves that map without the file. The expected result is
 * that name alone or an empty list.
 */
#include "platform/win32/file_stamps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mirt::win32 {
namespace {

// Only a base that the cases move by whole seconds; an hour either side stays far from zero.
constexpr std::uint64_t kSecond = 10'000'000;  // FILETIME units
constexpr std::uint64_t kNoon = 133'000'000'000'000'000;

// One backup file as a newer-files copy met it: its source's stamp (none
// when the source lacks it), its own before the copy, and after it.
struct KeptCase {
  const char* name;
  std::optional<FileStamp> source;
  FileStamp before;
  std::optional<FileStamp> after;
  bool kept_newer;
  friend void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }
};

class KeptNewerStampsTest : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptNewerStampsTest, TellsTheFilesLeftBecauseTheyAreNewer) {
  const KeptCase& c = GetParam();
  const std::wstring name = L"sub\\f.txt";
  FileStamps sources, before{{name, c.before}}, after;
  if (c.source) sources[name] = *c.source;
  if (c.after) after[name] = *c.after;
  const std::vector<std::wstring> want = c.kept_newer ? std::vector<std::wstring>{name} : std::vector<std::wstring>{};
  EXPECT_EQ(kept_newer(sources, before, after), want);
}

// The source stamp that every case except no_source compares against: 500 bytes written at kNoon.
const FileStamp kSource{500, kNoon};

// within_two_seconds_other_size is 1 s later but 501 bytes against 500, so the size marks a newer
// version. two_seconds_newer_same_size reaches kFatTimeStep exactly and counts.
// replaced_by_the_copy and gone_after_the_copy are not reported, because after differs from before
// or lacks the file.
INSTANTIATE_TEST_SUITE_P(
    Stamps, KeptNewerStampsTest,
    testing::Values(
        KeptCase{"newer_by_an_hour", kSource, {2400, kNoon + 3600 * kSecond}, FileStamp{2400, kNoon + 3600 * kSecond},
                 true},
        KeptCase{"newer_by_an_hour_same_size", kSource, {500, kNoon + 3600 * kSecond},
                 FileStamp{500, kNoon + 3600 * kSecond}, true},
        KeptCase{"same_stamp", kSource, kSource, kSource, false},
        // FAT's two-second times: a copy there can look newer than its source.
        KeptCase{"within_two_seconds_same_size", kSource, {500, kNoon + kSecond}, FileStamp{500, kNoon + kSecond},
                 false},
        KeptCase{"within_two_seconds_other_size", kSource, {501, kNoon + kSecond}, FileStamp{501, kNoon + kSecond},
                 true},
        KeptCase{"two_seconds_newer_same_size", kSource, {500, kNoon + 2 * kSecond},
                 FileStamp{500, kNoon + 2 * kSecond}, true},
        KeptCase{"older", kSource, {2400, kNoon - 3600 * kSecond}, FileStamp{2400, kNoon - 3600 * kSecond}, false},
        KeptCase{"replaced_by_the_copy", kSource, {2400, kNoon + 3600 * kSecond}, kSource, false},
        KeptCase{"gone_after_the_copy", kSource, {2400, kNoon + 3600 * kSecond}, std::nullopt, false},
        KeptCase{"no_source", std::nullopt, {2400, kNoon + 3600 * kSecond}, FileStamp{2400, kNoon + 3600 * kSecond},
                 false}),
    [](const testing::TestParamInfo<KeptCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace mirt::win32
