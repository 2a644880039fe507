/*
 * Checks kept_days on unset, empty, in-range and malformed texts, and that each refusal quotes the
 * text it refused.
 */
#include "versions/kept_days.h"

#include <gtest/gtest.h>

namespace mirt {
namespace {

struct DaysCase {
  const char* text;
  std::optional<int> days;
};

TEST(KeptDays, AWholeNumberInRangeIsTakenAndAnythingElseRefusedNeverGuessed) {
  const DaysCase cases[] = {
      {nullptr, 30}, {"", 30},      {"0", 0},          {"1", 1},          {"30", 30},       {"36500", 36500},
      {"36501", {}}, {"-1", {}},    {"+5", {}},        {" 5", {}},        {"5 ", {}},       {"5d", {}},
      {"0x10", {}},  {"thirty", {}}, {"99999999999", {}}, {"3.5", {}},
  };
  for (const DaysCase& c : cases) {
    std::string why;
    EXPECT_EQ(kept_days(c.text, &why), c.days) << (c.text ? c.text : "(unset)");
    if (!c.days) {
      // Only refused cases reach this line, and none of them has a null text, so c.text can be put
      // between quotes here.
      EXPECT_NE(why.find(std::string("\"") + c.text + "\""), std::string::npos) << why;
    }
  }
}

}  // namespace
}  // namespace mirt
