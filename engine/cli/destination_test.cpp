// The destination as the run reads it: "." and ".." taken as the text says,
// so no directory is made that the path climbs back out of.

#include "cli/destination.h"

#include <gtest/gtest.h>

#include <string>

#include "path/path.h"

namespace mirt {
namespace {

// Written with '/', tried with the platform's separator.
std::string native(std::string path) {
  for (char& c : path)
    if (c == '/') c = kSeparator;
  return path;
}

struct Case {
  const char* name;
  const char* path;
  const char* resolved;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class DotStepsTest : public testing::TestWithParam<Case> {};

TEST_P(DotStepsTest, AreTakenAsTheTextReads) {
  EXPECT_EQ(without_dot_steps(native(GetParam().path)), native(GetParam().resolved));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DotStepsTest,
    testing::Values(Case{"plain", "/t/bak", "/t/bak"}, Case{"stray_parent", "/t/stray/../d", "/t/d"},
                    Case{"two_up", "/t/a/b/../../d", "/t/d"}, Case{"dot", "/t/./d/.", "/t/d"},
                    Case{"trailing_separator", "/t/d/", "/t/d"}, Case{"double_separator", "/t//d", "/t/d"},
                    Case{"up_past_the_root", "/../d", "/d"}, Case{"relative_up_kept", "../x/../d", "../d"},
                    Case{"up_to_the_start", "a/..", "."}, Case{"root_alone", "/", "/"},
                    Case{"dots_in_names", "/t/..x/.d/...", "/t/..x/.d/..."}),
    [](const testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

#ifdef _WIN32
TEST(DotSteps, ADriveRootStaysARoot) {
  EXPECT_EQ(without_dot_steps("C:\\..\\d"), "C:\\d");
  EXPECT_EQ(without_dot_steps("C:\\"), "C:\\");
  EXPECT_EQ(without_dot_steps("C:a\\..\\b"), "C:b");
}
#endif

}  // namespace
}  // namespace mirt
