// The command line a child is started with must split back into exactly the
// arguments it was built from, by the system's own splitting rules.

#include "platform/win32/command_line.h"

#include <windows.h>
#include <shellapi.h>
#include <gtest/gtest.h>

namespace mirt::win32 {
namespace {

std::vector<std::wstring> split(const std::wstring& line) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> result(args, args + count);
  LocalFree(args);
  return result;
}

struct Case {
  const char* name;
  std::wstring arg;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, EachArgumentArrivesAsGiven) {
  const std::vector<std::wstring> args{L"C:\\Windows\\system32\\xcopy.exe", GetParam().arg, L"/Y"};
  EXPECT_EQ(split(command_line(args)), args) << command_line(args);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(Case{"plain", L"C:\\src"}, Case{"spaces_and_tabs", L"C:\\My Docs\\a\tb"}, Case{"empty", L""},
                    Case{"trailing_backslash", L"D:\\bak\\sub\\"}, Case{"two_trailing_backslashes", L"D:\\bak\\\\"},
                    Case{"leading_quote", L"\"C:\\My"}, Case{"quote_inside", L"a\"b"},
                    Case{"backslashes_before_a_quote", L"a\\\\\"b"}, Case{"unc_path", L"\\\\server\\share\\x"},
                    Case{"wildcards", L"*.?"}, Case{"outside_the_code_page", L"C:\\\u65E5\u672C"}),
    [](const testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace mirt::win32
