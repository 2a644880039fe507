// What a run's lines are written in when they go to a file or a pipe: the
// engine's and the copier's alike in the console's output code page, which
// chcp sets, so that one log holds both in one encoding. A UTF-8 file starts
// with one byte-order mark, for Windows' viewers; a pipe and an appended log
// get none. A run without a console writes in the ANSI code page (the rest
// of the Windows tests run so).

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/text.h"
#include "support/mirror_fixture.h"

namespace mirt::test {
namespace {

using win32::widen;

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// Runs `commands` through cmd in a console of its own without a window, as
// the window starts backup.bat; what it writes to its standard output, a
// pipe, and its exit status.
ProcessResult in_a_console(const std::wstring& commands) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("no pipe");
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  const HANDLE input =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring interpreter = std::wstring(system) + L"\\cmd.exe";
  std::wstring line = L"cmd.exe /d /s /c \"" + commands + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &startup, &process);
  CloseHandle(write_end);
  CloseHandle(input);
  if (!started) throw std::runtime_error("cannot start cmd.exe");
  ProcessResult result;
  // Read while it runs: a full pipe would hold it. Not to its end: what the
  // console's host keeps open would never let that come.
  auto drain = [&] {
    DWORD available = 0, got = 0;
    char buffer[4096];
    while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
           ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
      result.out.append(buffer, got);
  };
  while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) drain();
  drain();
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  result.status = static_cast<int>(status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(read_end);
  return result;
}

struct EncodingCase {
  const char* name;
  unsigned code_page;    // set with chcp before the run
  const char* redirect;  // ">" or ">>" into a log, nullptr for the pipe
  const char* earlier;   // what the log holds before
  bool marked;           // the output starts with the UTF-8 mark
  friend void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }
};

class LogEncodingTest : public MirrorTest, public testing::WithParamInterface<EncodingCase> {};

const std::wstring kGreekFile = L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac.txt";
const std::wstring kCyrillicFolder = L"\u041f\u0440\u0438\u0432\u0435\u0442", kCyrillicFile = L"\u0444.txt";
const std::wstring kStaleCyrillicFile = L"\u0421\u0442\u0430\u0440\u043e\u0435.txt";
const std::wstring kStaleGreekFolder = L"\u03a0\u03b1\u03bb\u03b9\u03cc", kStaleLatinFile = L"caf\u00e9.txt";

TEST_P(LogEncodingTest, TheEnginesLinesAndTheCopiersAreInTheConsolesCodePage) {
  const EncodingCase& c = GetParam();
  write_file(src / kGreekFile, "a");
  write_file(src / kCyrillicFolder / kCyrillicFile, "b");
  write_file(bak / kStaleCyrillicFile, "c");
  write_file(bak / kStaleGreekFolder / L"x.txt", "d");
  write_file(bak / kStaleLatinFile, "e");
  const fs::path log = tree / "log.txt";
  if (c.earlier) write_file(log, c.earlier);
  std::wstring commands = L"chcp " + std::to_wstring(c.code_page) + L" >nul & \"" + widen(engine_program()) + L"\" \"" +
                          src.wstring() + L"\" \"" + bak.wstring() + L"\" restore";
  commands += c.redirect ? L" " + widen(c.redirect) + L"\"" + log.wstring() + L"\" 2>&1" : L" 2>&1";
  const ProcessResult result = in_a_console(commands);
  ASSERT_EQ(result.status, 0) << result.out;
  const std::string out = c.redirect ? read_file(log) : result.out;

  const std::string start = c.marked ? kUtf8Mark : c.earlier ? c.earlier : "";
  EXPECT_EQ(out.substr(0, start.size()), start) << out;
  EXPECT_EQ(out.find(kUtf8Mark, c.marked ? 3 : 0), std::string::npos) << "a mark inside:\n" << out;
  const std::wstring inner = kCyrillicFolder + L"\\" + kCyrillicFile;
  for (const std::wstring& line : {
           src.wstring() + L"\\" + kGreekFile + L" -> " + bak.wstring() + L"\\" + kGreekFile,
           src.wstring() + L"\\" + inner + L" -> " + bak.wstring() + L"\\" + inner,
           L"rm file: " + bak.wstring() + L"\\" + kStaleCyrillicFile + L" ",
           L"rm dir: " + bak.wstring() + L"\\" + kStaleGreekFolder + L" ",
           L"rm file: " + bak.wstring() + L"\\" + kStaleLatinFile + L" ",
       }) {
    const std::string bytes = win32::to_code_page(line + L"\r\n", c.code_page);
    EXPECT_NE(out.find(bytes), std::string::npos) << bytes << " is not in\n" << out;
  }
}

// In code page 850 the Latin letter has a byte of its own and the Greek and
// Cyrillic ones none: they show as '?', never as a look-alike.
TEST_F(MirrorTest, WhatTheConsolesCodePageLacksShowsAsAQuestionMark) {
  write_file(src / kCyrillicFolder / kCyrillicFile, "b");
  write_file(bak / kStaleLatinFile, "e");
  write_file(bak / kStaleGreekFolder / L"x.txt", "d");
  const ProcessResult result = in_a_console(L"chcp 850 >nul & \"" + widen(engine_program()) + L"\" \"" + src.wstring() +
                                            L"\" \"" + bak.wstring() + L"\" restore 2>&1");
  ASSERT_EQ(result.status, 0) << result.out;
  const std::string from = arg(src), to = arg(bak);
  EXPECT_NE(result.out.find(from + "\\??????\\?.txt -> " + to + "\\??????\\?.txt\r\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("rm dir: " + to + "\\????? \r\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("rm file: " + to + "\\caf\x82.txt \r\n"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, LogEncodingTest,
                         testing::Values(EncodingCase{"utf8_file", 65001, ">", nullptr, true},
                                         EncodingCase{"utf8_appended_log", 65001, ">>", "earlier run\r\n", false},
                                         EncodingCase{"utf8_pipe", 65001, nullptr, nullptr, false},
                                         EncodingCase{"oem_file", 850, ">", nullptr, false}),
                         case_name<EncodingCase>);

}  // namespace
}  // namespace mirt::test
