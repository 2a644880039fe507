/*
 * Runs collect over argument lists, each case giving the argv as received, the expected result
 * and, when ok, the counted slots. The cases cover grouping, the opening piece's own quote, an
 * unclosed group, the program path, and both the slot count and slot size limits.
 */
#include "cli/argument_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirt {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> argv;  // as the process receives them, program first
  ArgumentTable::Result result;
  std::vector<std::string> slots;  // the counted slots
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class CollectTest : public testing::TestWithParam<Case> {};

TEST_P(CollectTest, FillsTheTable) {
  const Case& c = GetParam();
  std::vector<const char*> argv;
  for (const std::string& a : c.argv) argv.push_back(a.c_str());
  // The table's slots take 8 × 4096 bytes, and make_unique keeps them off the stack.
  auto table = std::make_unique<ArgumentTable>();
  ASSERT_EQ(table->collect(static_cast<int>(argv.size()), argv.data()), c.result);
  // A refused collect leaves slots partly filled, so only an ok result is compared, and then only
  // the first count() slots: an unclosed group's text sits past them uncounted.
  if (c.result != ArgumentTable::Result::ok) return;
  std::vector<std::string> slots;
  for (int i = 0; i < table->count(); ++i) slots.emplace_back(table->slot(i));
  EXPECT_EQ(slots, c.slots);
}

// 4095 characters plus the terminator fill a slot exactly, and one more makes fill refuse it. A
// group opened with these 4095 fails when its next piece "y\"" is appended, since 4095 + 2 reaches
// 4096.
const std::string kLongest(4095, 'x');

INSTANTIATE_TEST_SUITE_P(
    Arguments, CollectTest,
    testing::Values(
        Case{"plain", {"mirt", "a", "b"}, ArgumentTable::Result::ok, {"mirt", "a", "b"}},
        Case{"group_joined_without_separator",
             {"mirt", "\"C:\\My", "Docs\"", "D:\\x"}, ArgumentTable::Result::ok, {"mirt", "C:\\MyDocs", "D:\\x"}},
        Case{"group_of_three_pieces", {"mirt", "\"a", "b", "c\"", "d"}, ArgumentTable::Result::ok, {"mirt", "abc", "d"}},
        Case{"opening_piece_not_tested_for_its_closing_quote",
             {"mirt", "\"a\"", "b\"", "c"}, ArgumentTable::Result::ok, {"mirt", "a\"b", "c"}},
        Case{"open_group_at_the_end_not_counted", {"mirt", "a", "b", "\"restore"}, ArgumentTable::Result::ok,
             {"mirt", "a", "b"}},
        Case{"program_path_never_opens_a_group", {"\"mirt", "a"}, ArgumentTable::Result::ok, {"\"mirt", "a"}},
        Case{"empty_argument_kept", {"mirt", "", "b"}, ArgumentTable::Result::ok, {"mirt", "", "b"}},
        Case{"eight_slots_fit", {"mirt", "1", "2", "3", "4", "5", "6", "7"}, ArgumentTable::Result::ok,
             {"mirt", "1", "2", "3", "4", "5", "6", "7"}},
        Case{"nine_do_not", {"mirt", "1", "2", "3", "4", "5", "6", "7", "8"}, ArgumentTable::Result::too_many, {}},
        Case{"longest_argument_fits", {"mirt", kLongest}, ArgumentTable::Result::ok, {"mirt", kLongest}},
        Case{"one_more_is_refused", {"mirt", kLongest + "x"}, ArgumentTable::Result::too_long, {}},
        Case{"a_group_growing_past_a_slot_is_refused", {"mirt", "\"" + kLongest, "y\""},
             ArgumentTable::Result::too_long, {}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace mirt
