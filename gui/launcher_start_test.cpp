#include "launcher_start.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace mirtgui {
namespace {

struct ArgumentCase {
  const char* text;
  const char* quoted;
};

// The runtime's rules: 2n backslashes before a quote are n and the quote
// ends the argument; 2n+1 are n and a literal quote; others are literal.
const ArgumentCase kArguments[] = {
    {"D:\\bak", "\"D:\\bak\""},
    {"D:\\", "\"D:\\\\\""},
    {"D:\\bak\\\\", "\"D:\\bak\\\\\\\\\""},
    {"C:\\a b & (1) ^ ; , = %USERNAME% !x!", "\"C:\\a b & (1) ^ ; , = %USERNAME% !x!\""},
    {"\\\\server\\share", "\"\\\\server\\share\""},
    {"a\\\"b", "\"a\\\\\\\"b\""},
    {"", "\"\""},
};

TEST(EngineArgument, QuotesAsTheRuntimesParserReadsBack) {
  for (const ArgumentCase& c : kArguments) EXPECT_EQ(engine_argument(c.text), c.quoted) << c.text;
}

#ifdef _WIN32
// The system's own parser gives each text back whole.
TEST(EngineArgument, TheSystemsParserReadsEachTextBack) {
  for (const ArgumentCase& c : kArguments) {
    const std::string line = "mirt.exe " + engine_argument(c.text) + " restore";
    std::wstring wide(line.begin(), line.end());
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, 3) << line;
    const std::wstring back = argv[1];
    EXPECT_EQ(std::string(back.begin(), back.end()), c.text) << line;
    EXPECT_EQ(std::wstring(argv[2]), L"restore");
    LocalFree(argv);
  }
}
#endif

TEST(InterpreterCommandLine, TakesOffOnlyTheOuterQuotes) {
  EXPECT_EQ(interpreter_command_line("C:\\my tools & (x)\\backup.bat", " \"C:\\a\" \"D:\\\""),
            "cmd.exe /d /v:off /s /c \"\"C:\\my tools & (x)\\backup.bat\" \"C:\\a\" \"D:\\\"\"");
}

struct ArgumentsCase {
  const char* from;
  const char* to;
  const char* arguments;
};

TEST(LauncherArguments, BothFoldersQuotedUnlessTheInterpreterWouldChangeOne) {
  const ArgumentsCase cases[] = {
      {"C:\\src", "D:\\bak", " \"C:\\src\" \"D:\\bak\""},
      {"C:\\a & (b) ^c; d,e=f", "D:\\", " \"C:\\a & (b) ^c; d,e=f\" \"D:\\\""},
      {"C:\\%USERNAME%", "D:\\bak", " \"\" \"\""},
      {"C:\\src", "D:\\100%", " \"\" \"\""},
      {"C:\\!x!", "D:\\bak", " \"\" \"\""},
      {"C:\\src", "D:\\wow!", " \"\" \"\""},
  };
  for (const ArgumentsCase& c : cases) {
    EXPECT_EQ(launcher_arguments(c.from, c.to), c.arguments) << c.from << " " << c.to;
  }
}

TEST(ChildEnvironment, ReplacesOurNamesWhateverTheirCaseAndKeepsTheOrderTheSystemWants) {
  const std::vector<std::string> parent = {"=C:=C:\\work", "Path=C:\\bin", "mirtgui_from=stale",
                                           "ALLUSERSPROFILE=C:\\ProgramData",
                                           "MIRTGUI_FROMX=kept"};
  EXPECT_EQ(child_environment(parent, {{"MIRTGUI_FROM", "\"C:\\src\""},
                                       {"MIRTGUI_TO", "\"D:\\a=b\""}}),
            (std::vector<std::string>{"=C:=C:\\work", "ALLUSERSPROFILE=C:\\ProgramData",
                                      "MIRTGUI_FROM=\"C:\\src\"", "MIRTGUI_FROMX=kept",
                                      "MIRTGUI_TO=\"D:\\a=b\"", "Path=C:\\bin"}));
}

TEST(FolderRefusal, ABareOrDriveRelativeLetterIsRefusedAndARootIsNot) {
  EXPECT_TRUE(folder_refusal("D:", true));
  EXPECT_TRUE(folder_refusal("d:bak", true));
  EXPECT_FALSE(folder_refusal("D:\\", true));
  EXPECT_FALSE(folder_refusal("D:/", true));
  EXPECT_FALSE(folder_refusal("\\\\server\\share", true));
  EXPECT_FALSE(folder_refusal("bak", true));
  EXPECT_FALSE(folder_refusal("", true));
}

TEST(FolderRefusal, ANameTheConsoleCannotCarryIsRefused) {
  const auto why = folder_refusal("D:\\x", false);
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("\"D:\\x\""), std::string::npos) << *why;
}

TEST(ScriptPathRefusal, OnlyAPercentIsRefused) {
  EXPECT_TRUE(script_path_refusal("C:\\100%\\backup.bat"));
  EXPECT_FALSE(script_path_refusal("C:\\a&b (1) !x! ^\\backup.bat"));
}

}  // namespace
}  // namespace mirtgui
