/*
 * Checks run_line against whole expected lines: milliseconds rounded to tenths, plain decimal
 * numbers into the billions, and the optional kept-newer and links-not-kept parts in their
 * singular and plural wordings.
 */
#include "report.h"

#include <gtest/gtest.h>

namespace mirt {
namespace {

struct LineCase {
  RunCounts counts;
  long long milliseconds;
  const char* line;
};

TEST(RunLine, PlainNumbersAndTenthsOfASecond) {
  // Counts are given in RunCounts field order (files, bytes, kept_newer, removed, failures,
  // links_not_kept); fields left out stay zero, so in_versions is zero throughout and its part
  // never shows.
  const LineCase cases[] = {
      {{0, 0, 0, 0, 0}, 0, "mirt: copied 0 files (0 bytes), removed 0 entries, 0 failed, in 0.0 s\n"},
      {{12, 3456, 0, 3, 0}, 1234, "mirt: copied 12 files (3456 bytes), removed 3 entries, 0 failed, in 1.2 s\n"},
      {{1, 1, 0, 1, 1}, 49, "mirt: copied 1 files (1 bytes), removed 1 entries, 1 failed, in 0.0 s\n"},
      {{0, 0, 0, 0, 2}, 50, "mirt: copied 0 files (0 bytes), removed 0 entries, 2 failed, in 0.1 s\n"},
      {{5000, 5000000000ULL, 0, 0, 0}, 600000,
       "mirt: copied 5000 files (5000000000 bytes), removed 0 entries, 0 failed, in 600.0 s\n"},
      {{0, 0, 1, 0, 0}, 100,
       "mirt: copied 0 files (0 bytes), kept 1 file newer than its source, removed 0 entries, 0 failed, in 0.1 s\n"},
      {{2, 7, 3, 1, 0}, 100,
       "mirt: copied 2 files (7 bytes), kept 3 files newer than their source, removed 1 entries, 0 failed, in "
       "0.1 s\n"},
      {{0, 0, 0, 0, 0, 1}, 100,
       "mirt: copied 0 files (0 bytes), 1 link not kept, removed 0 entries, 0 failed, in 0.1 s\n"},
      {{3, 9, 1, 2, 1, 2}, 100,
       "mirt: copied 3 files (9 bytes), kept 1 file newer than its source, 2 links not kept, removed 2 entries, 1 "
       "failed, in 0.1 s\n"},
  };
  // EXPECT_EQ goes on after a mismatch, so every case is checked.
  for (const LineCase& c : cases) EXPECT_EQ(run_line(c.counts, std::chrono::milliseconds(c.milliseconds)), c.line);
}

}  // namespace
}  // namespace mirt
