#include "platform/linux/ordered_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace mirt {
namespace {

class OrderedJobsTest : public testing::TestWithParam<int> {};

// Jobs end in a scrambled order; what they hand back, and the actions given
// between them, come out in the order given, with no more than the window
// held at any time.
TEST_P(OrderedJobsTest, HandsBackInTheOrderGivenWithinTheWindow) {
  constexpr std::size_t kWindow = 8;
  OrderedJobs jobs(GetParam(), kWindow);
  std::vector<int> handed_back, expected;
  int given = 0;
  for (int i = 0; i < 300; ++i) {
    if (i % 10 == 0) {
      ++given;
      jobs.later([&handed_back, i] { handed_back.push_back(-i); });
      expected.push_back(-i);
    }
    ++given;
    jobs.run([&handed_back, i]() -> OrderedJobs::HandBack {
      std::this_thread::sleep_for(std::chrono::microseconds((i * 37) % 11 * 40));
      return [&handed_back, i] { handed_back.push_back(i); };
    });
    expected.push_back(i);
    EXPECT_LT(static_cast<std::size_t>(given) - handed_back.size(), kWindow) << i;
  }
  jobs.finish();
  EXPECT_EQ(handed_back, expected);
}

INSTANTIATE_TEST_SUITE_P(Workers, OrderedJobsTest, testing::Values(0, 1, 3));

}  // namespace
}  // namespace mirt
