// The first backup replaces only what is older than its source, with one
// exception: a backup copy left empty (by a power cut, or by another tool)
// while its source has data is no copy at all, whatever its time says.

#include <gtest/gtest.h>

#include <string>

#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

struct EmptyCopyCase {
  const char* name;
  std::string source;
  std::string backup;
  int backup_year;  // the source's is 2020
  bool copied;
  friend void PrintTo(const EmptyCopyCase& c, std::ostream* os) { *os << c.name; }
};

class EmptyCopyTest : public MirrorTest, public testing::WithParamInterface<EmptyCopyCase> {};

TEST_P(EmptyCopyTest, FirstBackupCopiesOnlyWhatIsOlderOrEmptied) {
  const EmptyCopyCase& c = GetParam();
  write_file(src / "f", c.source);
  write_file(bak / "f", c.backup);
  set_local_time(src / "f", 2020, 6, 1, 12, 0, 0);
  set_local_time(bak / "f", c.backup_year, 6, 1, 12, 0, 0);
  const ProcessResult result = mirt({arg(src), arg(bak)});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(bak / "f"), c.copied ? c.source : c.backup);
  const std::vector<std::string> expected_lines =
      c.copied ? std::vector<std::string>{arg(src / "f") + " -> " + arg(bak / "f")} : std::vector<std::string>{};
  EXPECT_EQ(copy_and_removal_lines(result.out), expected_lines);
}

INSTANTIATE_TEST_SUITE_P(
    Backups, EmptyCopyTest,
    testing::Values(EmptyCopyCase{"empty_and_newer_with_a_source_that_has_data", "data", "", 2021, true},
                    EmptyCopyCase{"empty_and_as_old_as_a_source_that_has_data", "data", "", 2020, true},
                    EmptyCopyCase{"empty_and_older", "data", "", 2019, true},
                    EmptyCopyCase{"empty_and_newer_with_an_empty_source", "", "", 2021, false},
                    EmptyCopyCase{"newer_with_data", "data", "newer", 2021, false},
                    EmptyCopyCase{"older_with_data", "data", "old", 2019, true}),
    case_name<EmptyCopyCase>);

}  // namespace
}  // namespace mirt::test
