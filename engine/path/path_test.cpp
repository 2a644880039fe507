// Joining and climbing as every walk and service does it, around the cases
// where a careless rule goes wrong: a root, a trailing separator, a single
// name, a drive and a share.

#include "path/path.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mirt {
namespace {

// The rules are the same for Windows' wide texts; these cases are ASCII.
std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A path, the directory and name it is joined from (none for a path no join
// writes: a root, a name alone, separators left over), and its parent.
struct PathCase {
  const char* name;
  char separator;
  const char* dir;
  const char* entry;
  const char* path;
  const char* parent;
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

// Each case is written with one platform's separator and runs on that
// platform; drives and shares are Windows' own.
class PathRules : public testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    const char separator = GetParam().separator;
    if (separator != kSeparator) GTEST_SKIP() << "written for paths separated by '" << separator << "'";
  }
};

TEST_P(PathRules, JoinPutsOneSeparatorBetweenAndParentOfAndLastNameTakeItApart) {
  const PathCase& c = GetParam();
  if (c.dir) {
    EXPECT_EQ(join_path(c.dir, c.entry), c.path);
    EXPECT_EQ(join_path(wide(c.dir), wide(c.entry)), wide(c.path));
    EXPECT_TRUE(is_joined(c.path, c.dir, c.entry));
    EXPECT_EQ(last_name(c.path), c.entry);
    EXPECT_EQ(last_name(wide(c.path)), wide(c.entry));
  }
  EXPECT_EQ(parent_of(c.path), c.parent);
  EXPECT_EQ(parent_of(wide(c.path)), wide(c.parent));
}

constexpr const char* kNoJoin = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Cases, PathRules,
    testing::Values(PathCase{"plain", '/', "/t/d", "f", "/t/d/f", "/t/d"},
                    PathCase{"trailing_separator", '/', kNoJoin, kNoJoin, "a/b/", "a"},
                    PathCase{"dir_with_trailing_separator", '/', "/t/d/", "f", "/t/d/f", "/t/d"},
                    PathCase{"doubled_separator", '/', kNoJoin, kNoJoin, "a//b", "a"},
                    PathCase{"relative", '/', "d", "f", "d/f", "d"},
                    PathCase{"no_dir", '/', "", "f", "f", "."},
                    PathCase{"dot", '/', kNoJoin, kNoJoin, ".", "."},
                    PathCase{"below_the_root", '/', "/", "f", "/f", "/"},
                    PathCase{"root", '/', kNoJoin, kNoJoin, "/", ""},
                    PathCase{"windows_plain", '\\', "C:\\d", "f", "C:\\d\\f", "C:\\d"},
                    PathCase{"below_a_drive_root", '\\', "C:\\", "f", "C:\\f", "C:\\"},
                    PathCase{"drive_root", '\\', kNoJoin, kNoJoin, "C:\\", ""},
                    PathCase{"drive_alone", '\\', kNoJoin, kNoJoin, "C:", ""},
                    PathCase{"name_on_a_drive", '\\', kNoJoin, kNoJoin, "C:d", "C:"},
                    PathCase{"below_a_share", '\\', "\\\\srv\\share", "f", "\\\\srv\\share\\f", "\\\\srv\\share"},
                    PathCase{"share", '\\', kNoJoin, kNoJoin, "\\\\srv\\share\\", ""}),
    [](const testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

TEST(IsJoined, RefusesWhatTheJoinWouldNotHaveWritten) {
  const std::string doubled = std::string("d") + kSeparator + kSeparator + "f";
  EXPECT_FALSE(is_joined(doubled, "d", "f"));
  EXPECT_FALSE(is_joined(join_path("d", "f"), "d", "g"));
  EXPECT_FALSE(is_joined(join_path("d", "f"), "e", "f"));
  EXPECT_FALSE(is_joined("df", "d", "f"));
}

TEST(WithoutTrailingSeparators, KeepsARootWhole) {
  const std::string root(1, kSeparator);
  EXPECT_EQ(without_trailing_separators("a" + root + root), "a");
  EXPECT_EQ(without_trailing_separators(root), root);
  if (kSeparator == '\\') {
    EXPECT_EQ(without_trailing_separators("C:\\"), "C:\\");
  }
}

}  // namespace
}  // namespace mirt
