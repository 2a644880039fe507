// The command line a child is started with must split back into exactly the
// arguments it was built from, by the system's own rules and, for anything a
// Windows path can hold, by a parser that takes backslashes as they are.

#include "platform/win32/command_line.h"

#include <gtest/gtest.h>

#include "support/command_line_readings.h"

namespace mirt::win32 {
namespace {

using test::split_escaping;
using test::split_plain;

struct Case {
  const char* name;
  std::wstring arg;
  std::wstring written;  // how the argument stands in the line
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const std::wstring kProgram = L"C:\\Windows\\system32\\xcopy.exe";

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, EachArgumentArrivesAsGivenAndStandsAsWritten) {
  const std::vector<std::wstring> args{kProgram, GetParam().arg, L"/Y"};
  const std::wstring line = command_line(args);
  EXPECT_EQ(line, kProgram + L" " + GetParam().written + L" /Y");
  EXPECT_EQ(split_escaping(line), args) << line;
}

// Paths hold no quotes; every one of them reads the same under both parsers.
class PathTest : public CommandLineTest {};

TEST_P(PathTest, ReadsTheSameWithoutEscapes) {
  const std::vector<std::wstring> args{kProgram, GetParam().arg, L"/Y"};
  EXPECT_EQ(split_plain(command_line(args)), args) << command_line(args);
}

const Case kPaths[] = {
    {"plain", L"C:\\src", L"C:\\src"},
    {"switch", L"/F", L"/F"},
    {"spaces_and_tabs", L"C:\\My Docs\\a\tb", L"\"C:\\My Docs\\a\tb\""},
    {"empty", L"", L"\"\""},
    {"trailing_backslash", L"D:\\bak\\sub\\", L"D:\\bak\\sub\\"},
    {"space_and_trailing_backslash", L"D:\\my bak\\sub\\", L"\"D:\\my bak\\sub\"\\"},
    {"space_and_two_trailing_backslashes", L"D:\\my bak\\\\", L"\"D:\\my bak\"\\\\"},
    {"space_then_only_backslashes", L" \\", L"\" \"\\"},
    {"unc_path_with_a_space", L"\\\\server\\my share\\x", L"\"\\\\server\\my share\\x\""},
    {"wildcards", L"*.?", L"*.?"},
    {"outside_the_code_page", L"C:\\\u65E5 \u672C\\", L"\"C:\\\u65E5 \u672C\"\\"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });
INSTANTIATE_TEST_SUITE_P(Paths, PathTest, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

// Quotes cannot stand in a Windows path; for other arguments the usual rules
// are kept.
INSTANTIATE_TEST_SUITE_P(
    Quotes, CommandLineTest,
    testing::Values(Case{"leading_quote", L"\"C:\\My", L"\"\\\"C:\\My\""}, Case{"quote_inside", L"a\"b", L"\"a\\\"b\""},
                    Case{"backslashes_before_a_quote", L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
                    Case{"quote_then_backslash", L"\"\\", L"\"\\\"\"\\"}),
    [](const testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace mirt::win32
