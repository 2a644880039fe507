#include "ahead/call_cost.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirt {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

struct Call {
  CallCost::Duration took;
  std::size_t entries;
  int waits = 0;  // times the thread stopped to wait during the call
};

struct CostCase {
  const char* name;
  std::vector<Call> pattern;  // repeated until 640 entries are answered
  bool counted;               // whether the platform counts the thread's waits
  bool waits;
  friend void PrintTo(const CostCase& c, std::ostream* os) { *os << c.name; }
};

class CallCostTest : public testing::TestWithParam<CostCase> {};

TEST_P(CallCostTest, WorkersPayOnlyWhereCallsWaitOnTheirDevice) {
  std::uint64_t waited = 0;
  const bool counted = GetParam().counted;
  CallCost cost(microseconds(8), [&]() -> std::optional<std::uint64_t> {
    if (!counted) return std::nullopt;
    return waited;
  });
  std::size_t answered = 0;
  while (answered < 640) {
    for (const Call& call : GetParam().pattern) {
      waited += static_cast<std::uint64_t>(call.waits);
      cost.add(call.took, call.entries);
      answered += call.entries;
    }
  }
  EXPECT_EQ(cost.waits(), GetParam().waits);
}

const std::vector<Call> kCachedDirectory = {{microseconds(20), 0}, {microseconds(15), 10}, {microseconds(3), 1},
                                            {microseconds(3), 1},  {microseconds(3), 1},   {microseconds(3), 1}};

INSTANTIATE_TEST_SUITE_P(
    Devices, CallCostTest,
    testing::Values(
        CostCase{"cached_lookups", {{microseconds(2), 1}}, true, false},
        CostCase{"cached_listings_and_lookups", kCachedDirectory, true, false},
        // Held up by other programs, never waiting itself: a busy machine.
        CostCase{"cached_on_a_busy_machine", {{milliseconds(3), 1}, {microseconds(2), 7}}, true, false},
        // Where no waits are counted, one preemption a window is still no
        // slow device.
        CostCase{"uncounted_one_preemption_a_window", {{milliseconds(4), 1}, {microseconds(2), 63}}, false, false},
        // A cold disk: one stat in sixteen reads its inode block.
        CostCase{"cold_disk", {{milliseconds(2), 1, 1}, {microseconds(2), 15}}, true, true},
        CostCase{"cold_disk_uncounted", {{milliseconds(2), 1}, {microseconds(2), 15}}, false, true},
        CostCase{"share_half_a_millisecond_a_call", {{microseconds(500), 1, 1}}, true, true},
        // A share's listing: one slow read for a directory of twenty.
        CostCase{"share_listing", {{microseconds(500), 0, 1}, {microseconds(500), 20, 1}}, true, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CallCostTest, OneSlowWindowDecidesForTheRestOfTheRun) {
  std::uint64_t waited = 0;
  CallCost cost(microseconds(8), [&] { return std::optional<std::uint64_t>(waited); }, 4);
  for (int i = 0; i < 4; ++i) {
    ++waited;
    cost.add(milliseconds(1), 1);
  }
  ASSERT_TRUE(cost.waits());
  for (int i = 0; i < 400; ++i) cost.add(microseconds(1), 1);
  EXPECT_TRUE(cost.waits());
}

}  // namespace
}  // namespace mirt
