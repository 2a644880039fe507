/*
 * Checks unusable_name against a table of names. Each case gives a printable label, the wide name,
 * and the reason expected, or null when the name should pass. The labels become the test names
 * through the instantiation's name generator and PrintTo.
 */
#include "platform/win32/entry_name.h"

#include <gtest/gtest.h>

#include <string>

namespace mirt::win32 {
namespace {

struct NameCase {
  const char* name;
  const wchar_t* entry;
  const char* why;  // null: usable
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class EntryNameTest : public testing::TestWithParam<NameCase> {};

// A usable case must yield null, with the reason streamed on failure. An unusable one is compared
// by text, so the constants below must match the messages word for word.
TEST_P(EntryNameTest, TellsWhatAWindowsPathCannotName) {
  const char* why = unusable_name(GetParam().entry);
  if (!GetParam().why)
    EXPECT_EQ(why, nullptr) << why;
  else
    EXPECT_STREQ(why, GetParam().why);
}

constexpr const char* kReserved = "the name holds a character that Windows paths reserve";
constexpr const char* kTrailing = "the name ends with a dot or a space, which Windows paths drop";
constexpr const char* kDevice = "the name is a device to Windows paths";

// Edge cases: "console" holds a device word, but its base has seven letters. "COM0" is outside the
// digits 1 to 9. "..." is not a dot name and ends with a dot. "AUX  .c" loses its spaces before
// the dot.
INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameTest,
    testing::Values(NameCase{"plain", L"a.txt", nullptr}, NameCase{"dot", L".", nullptr},
                    NameCase{"dot_dot", L"..", nullptr}, NameCase{"leading_dot", L".x", nullptr},
                    NameCase{"leading_dash_and_spaces", L"-rf a b", nullptr},
                    NameCase{"outside_the_code_page", L"\u65E5\u672C", nullptr},
                    NameCase{"device_word_inside", L"console", nullptr}, NameCase{"com0", L"COM0", nullptr},
                    NameCase{"question_mark", L"a?", kReserved}, NameCase{"star", L"*", kReserved},
                    NameCase{"colon", L"a:b", kReserved}, NameCase{"backslash", L"c\\d", kReserved},
                    NameCase{"pipe", L"a|b", kReserved}, NameCase{"control", L"a\nb", kReserved},
                    NameCase{"trailing_dot", L"a.", kTrailing}, NameCase{"trailing_space", L"b ", kTrailing},
                    NameCase{"three_dots", L"...", kTrailing}, NameCase{"nul", L"nul", kDevice},
                    NameCase{"device_with_extension", L"Con.txt", kDevice},
                    NameCase{"device_then_spaces", L"AUX  .c", kDevice}, NameCase{"lpt9", L"lpt9", kDevice},
                    NameCase{"com1_extension", L"com1.tar.gz", kDevice}),
    [](const testing::TestParamInfo<NameCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace mirt::win32
