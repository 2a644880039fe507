/*
 * Checks create_with_parents against a table of destination texts. Each row runs on a fresh fake
 * file system seeded with existing directories. The test compares whether the result is
 * kCannotCreate, and which directories were made, in order. It also checks up_to_last_separator on
 * three texts.
 */
#include "paths.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testing/fakes.h"

namespace mirtgui {
namespace {

using testing::FakeFileSystem;

// One table row: name is the gtest case name and to is the text passed in. raises says whether
// kCannotCreate is expected, and created lists the directories expected to be made, parents first.
struct QuirkCase {
  const char* name;
  const char* to;
  std::vector<std::string> existing;
  bool raises;
  std::vector<std::string> created;
};

class CreateWithParentsQuirk : public ::testing::TestWithParam<QuirkCase> {};

TEST_P(CreateWithParentsQuirk, CreatesWhatTheWindowHasAlwaysCreated) {
  const QuirkCase& c = GetParam();
  FakeFileSystem fs;
  for (const std::string& d : c.existing) fs.directories.insert(d);
  const CreateWithParentsResult r = create_with_parents(fs, c.to);
  EXPECT_EQ(r == CreateWithParentsResult::kCannotCreate, c.raises);
  std::vector<std::string> created;
  // Only the "mkdir " entries of the fake's log whose path is now among its directories count as
  // created, so a mkdir that left nothing behind is not counted.
  for (const std::string& e : fs.log) {
    if (e.rfind("mkdir ", 0) == 0 && fs.directories.count(e.substr(6))) created.push_back(e.substr(6));
  }
  EXPECT_EQ(created, c.created);
}

// Makes gtest show a case by its destination text in failure messages.
void PrintTo(const QuirkCase& c, std::ostream* os) { *os << c.to; }

// "bak\\sub" with nothing existing walks to "bak\\", then "bak", then "", and returns
// kCannotCreate before any mkdir. With "bak" present, only "bak\\sub" is made. "\\a\\d" stops at
// "\\a", which is two characters long, so nothing is created.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateWithParentsQuirk,
    ::testing::Values(
        QuirkCase{"BareNameOfThreeMissing", "bak", {}, true, {}},
        QuirkCase{"RelativeFirstComponentOfThreeMissing", "bak\\sub", {}, true, {}},
        QuirkCase{"RelativeFirstComponentExists", "bak\\sub", {"bak"}, false, {"bak\\sub"}},
        QuirkCase{"BareNameOfTwoMissing", "bk", {}, false, {}},
        QuirkCase{"BareNameOfOneMissing", "b", {}, false, {}},
        QuirkCase{"RelativeFirstComponentOfTwoMissing", "bk\\sub", {}, false, {}},
        QuirkCase{"ExistingBareName", "bak", {"bak"}, false, {}},
        QuirkCase{"DriveAbsolute", "D:\\a\\b", {}, false, {"D:\\a", "D:\\a\\b"}},
        QuirkCase{"DriveRoot", "D:\\", {}, false, {}},
        QuirkCase{"LeadingBackslash", "\\abc\\d", {}, false, {"\\abc", "\\abc\\d"}},
        QuirkCase{"LeadingBackslashShortFirstComponent", "\\a\\d", {}, false, {}}),
    [](const ::testing::TestParamInfo<QuirkCase>& param) { return param.param.name; });

TEST(UpToLastSeparator, KeepsTheTextUpToTheLastBackslashOrColon) {
  EXPECT_EQ(up_to_last_separator("C:\\a\\b"), "C:\\a\\");
  EXPECT_EQ(up_to_last_separator("C:a"), "C:");
  EXPECT_EQ(up_to_last_separator("abc"), "");
}

}  // namespace
}  // namespace mirtgui
