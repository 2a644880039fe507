#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace mirtgui {
namespace {

TEST(RoundTripsThrough, KeepsWhatBothCodePagesHold) {
  EXPECT_TRUE(round_trips_through("C:\\a&b (1) %USERNAME% !x! ^", 1252, 437));
  EXPECT_TRUE(round_trips_through("", 1252, 437));
  EXPECT_TRUE(round_trips_through("D:\\caf\xe9", 1252, 437));          // \xe9 in both
  EXPECT_TRUE(round_trips_through("D:\\\xcf\xf0\xe8\xe2\xe5\xf2", 1251, 866));  // Cyrillic
}

TEST(RoundTripsThrough, RefusesWhatTheConsoleWouldReplaceOrApproximate) {
  EXPECT_FALSE(round_trips_through("D:\\\xc3rchive", 1252, 437));   // A with tilde: best fit "A"
  EXPECT_FALSE(round_trips_through("D:\\price \x80", 1252, 437));   // the euro sign
  EXPECT_FALSE(round_trips_through("D:\\\xb9", 1251, 437));          // the numero sign
}

}  // namespace
}  // namespace mirtgui
