/*
 * Checks run-folder names in time zones fixed through TZ: a name shows the local start and reads
 * back to it, malformed or impossible dates are refused, and expiry begins only after the kept
 * days.
 */
#include "versions/run_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace mirt {
namespace {

// tzset makes the C runtime read the new TZ before the next local-time conversion.
void set_zone(const char* zone) {
#ifdef _WIN32
  _putenv_s("TZ", zone);
  _tzset();
#else
  setenv("TZ", zone, 1);
  tzset();
#endif
}

// Local time is the user's: the names are checked in zones of the test's own.
class RunFolder : public testing::Test {
 protected:
  void SetUp() override { set_zone("UTC0"); }
  // Each test leaves TZ unset, so the zone it chose does not leak into later tests.
  void TearDown() override {
#ifdef _WIN32
    _putenv_s("TZ", "");
    _tzset();
#else
    unsetenv("TZ");
    tzset();
#endif
  }
};

TEST_F(RunFolder, ANameSaysTheRunsLocalStartWithoutAColonAndReadsBackAsThatMoment) {
  const std::time_t winter = 1797528605;  // 2026-12-17 17:30:05 UTC
  EXPECT_EQ(run_folder_name(winter), "2026-12-17 17-30-05");
  EXPECT_EQ(run_folder_time("2026-12-17 17-30-05"), winter);
#ifndef _WIN32
  // The C runtime of Windows reads no rule for summer time from TZ.
  set_zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // This zone is one hour ahead of UTC in winter, so the same moment names 18-30-05.
  EXPECT_EQ(run_folder_name(winter), "2026-12-17 18-30-05");
  const std::time_t summer = 1783690205;  // 2026-07-10 13:30:05 UTC, two hours from Berlin
  EXPECT_EQ(run_folder_name(summer), "2026-07-10 15-30-05");
  EXPECT_EQ(run_folder_time(run_folder_name(summer)), summer);
#endif
}

TEST_F(RunFolder, OnlyAWellFormedRealDateIsARunFolder) {
  for (const char* name : {"2026-12-17 18-30-05x", "2026-12-17 18:30:05", "2026-12-17T18-30-05", "2026-13-01 00-00-00",
                           "2026-04-31 00-00-00", "2026-02-29 00-00-00", "2026-12-17 24-00-00", "1969-12-31 23-59-59",
                           "2026-12-1+ 18-30-05", "my old files", ""})
    EXPECT_EQ(run_folder_time(name), std::nullopt) << name;
  // 2028 is a leap year, so its 29 February is a real date, unlike the 2026 one above.
  EXPECT_NE(run_folder_time("2028-02-29 00-00-00"), std::nullopt);
}

TEST_F(RunFolder, ARunFolderExpiresOnceMoreThanItsDaysHavePassed) {
  const std::time_t run = *run_folder_time("2026-11-17 12-00-00");
  const std::time_t day = 86400;
  // Exactly 30 days later is not yet more than 30 days, so the folder stays.
  EXPECT_FALSE(run_folder_expired("2026-11-17 12-00-00", run + 30 * day, 30));
  EXPECT_TRUE(run_folder_expired("2026-11-17 12-00-00", run + 30 * day + 1, 30));
  EXPECT_FALSE(run_folder_expired("2026-11-17 12-00-00", run + 31 * day, 31));
  EXPECT_FALSE(run_folder_expired("my old files", run + 3000 * day, 30)) << "only the engine's own folders are dropped";
  // A run dated after now has a negative age and never expires.
  EXPECT_FALSE(run_folder_expired("2027-11-17 12-00-00", run, 30)) << "a folder from a clock set ahead";
}

}  // namespace
}  // namespace mirt
