// The fine-time rule over the times media really keep: exact copies, copies
// cut to 100 ns or 10 ms, whole seconds, and saves a moment apart.

#include "rules/time_rule.h"

#include <gtest/gtest.h>

#include <ctime>

#include <optional>
#include <ostream>
#include <string>

namespace mirt {
namespace {

constexpr std::int64_t kAt = 1765965600LL * 1000000000;  // 2025-12-17 10:00:00 UTC
constexpr std::int64_t kMs = 1000000;

struct TimeCase {
  const char* name;
  std::int64_t source;
  std::int64_t destination;
  std::optional<bool> same;
  friend void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }
};

class FineTimeRule : public testing::TestWithParam<TimeCase> {};

TEST_P(FineTimeRule, JudgesAtThePrecisionBothTimesShow) {
  const TimeCase& c = GetParam();
  EXPECT_EQ(same_fine_time(c.source, c.destination), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FineTimeRule,
    testing::Values(
        TimeCase{"exact_copy", kAt + 123456789, kAt + 123456789, true},
        TimeCase{"save_in_the_same_two_second_step", kAt + 1900 * kMs + 7, kAt + 100 * kMs + 3, false},
        TimeCase{"one_nanosecond_apart", kAt + 123456789, kAt + 123456788, false},
        TimeCase{"cut_to_100_ns_by_ntfs", kAt + 123456789, kAt + 123456700, true},
        TimeCase{"cut_to_10_ms_by_exfat", kAt + 123456789, kAt + 120 * kMs, true},
        TimeCase{"rounded_up_to_10_ms", kAt + 123456789, kAt + 130 * kMs, true},
        TimeCase{"a_10_ms_copy_of_an_older_save", kAt + 103 * kMs + 1, kAt + 90 * kMs, false},
        // Digits that end in many zeros by chance are no coarser medium.
        TimeCase{"round_tenth_is_still_10_ms", kAt + 150 * kMs + 1, kAt + 100 * kMs, false},
        TimeCase{"whole_second_source", kAt, kAt + 500 * kMs, std::nullopt},
        TimeCase{"whole_second_destination", kAt + 500 * kMs, kAt, std::nullopt},
        TimeCase{"before_1970", -kAt + 5 * kMs, -kAt + 5 * kMs, true},
        TimeCase{"before_1970_apart", -kAt + 5 * kMs, -kAt + 6 * kMs + 1, false}),
    [](const testing::TestParamInfo<TimeCase>& param) { return std::string(param.param.name); });

class TwoSecondRule : public testing::TestWithParam<TimeCase> {};

// Whole-second times fall to the step of local time, here a zone of the
// test's own making (UTC): 1980 to 2107 only, outside it the caller decides.
TEST_P(TwoSecondRule, TakesTheFineRuleFirstThenTheTwoSecondStepOfLocalTime) {
  const TimeCase& c = GetParam();
  const auto utc_step = [](std::int64_t ns) {
    const std::time_t when = static_cast<std::time_t>(ns >= 0 ? ns / 1000000000 : -((-ns + 999999999) / 1000000000));
    std::tm local{};
#ifdef _WIN32
    gmtime_s(&local, &when);
#else
    gmtime_r(&when, &local);
#endif
    return dos_step(local);
  };
  EXPECT_EQ(same_time_by_rule(c.source, c.destination, utc_step), c.same);
}

constexpr std::int64_t kSecondNs = 1000000000;
// 2026-12-17 18:30:04 UTC, at the start of a two-second step.
constexpr std::int64_t kStep = 1797532204 * kSecondNs;

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoSecondRule,
    testing::Values(TimeCase{"fine_on_both_sides_decides", kStep + 1900 * kMs + 7, kStep + 100 * kMs + 3, false},
                    TimeCase{"fat_copy_in_the_same_step", kStep + 1500 * kMs + 1, kStep, true},
                    TimeCase{"fat_copy_of_the_step_before", kStep + 500 * kMs + 1, kStep - 2 * kSecondNs, false},
                    TimeCase{"whole_seconds_in_one_step", kStep + kSecondNs, kStep, true},
                    TimeCase{"whole_seconds_in_two_steps", kStep + 2 * kSecondNs, kStep + kSecondNs, false},
                    TimeCase{"1970_has_no_step", 0, 0, std::nullopt},
                    TimeCase{"one_side_before_1980", 315532799 * kSecondNs, 315532800 * kSecondNs, std::nullopt},
                    TimeCase{"first_step_of_1980", 315532801 * kSecondNs, 315532800 * kSecondNs, true}),
    [](const testing::TestParamInfo<TimeCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace mirt
