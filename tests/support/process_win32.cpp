#include <windows.h>

#include <stdexcept>

#include "platform/win32/command_line.h"
#include "platform/win32/text.h"
#include "support/process.h"
#include "support/process_win32.h"

namespace mirt::test {

namespace {

using win32::widen;

// Files, not pipes: the child may write more than a pipe holds before we read.
HANDLE temporary_file() {
  wchar_t dir[MAX_PATH], name[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, dir) || !GetTempFileNameW(dir, L"mo", 0, name))
    throw std::runtime_error("no temporary file");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a temporary file");
  return file;
}

std::string slurp(HANDLE file) {
  std::string text;
  char buffer[65536];
  DWORD got = 0;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

}  // namespace

namespace {

ProcessResult run_with_input(const std::vector<std::string>& argv, const std::string& working_dir, HANDLE in,
                             DWORD timeout_ms) {
  std::vector<std::wstring> wide;
  for (const std::string& arg : argv) wide.push_back(widen(arg));
  std::wstring line = win32::command_line(wide);
  const HANDLE out = temporary_file(), err = temporary_file();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring dir = widen(working_dir);
  const BOOL started = CreateProcessW(wide[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      dir.empty() ? nullptr : dir.c_str(), &startup, &process);
  if (!started) throw std::runtime_error("cannot start " + argv[0]);
  ProcessResult result;
  if (WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, INFINITE);
    result.status = kTimedOut;
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // -1 is all bits set here; a POSIX shell shows the low byte, 255.
    result.status = code == 0xFFFFFFFFu ? 255 : static_cast<int>(code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& working_dir) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE in =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  ProcessResult result = run_with_input(argv, working_dir, in, INFINITE);
  CloseHandle(in);
  return result;
}

ProcessResult run_with_silent_input(const std::vector<std::string>& argv, unsigned timeout_ms) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("no pipe");
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  ProcessResult result = run_with_input(argv, {}, read_end, timeout_ms);
  // Whatever still reads the pipe now finds its end.
  CloseHandle(write_end);
  CloseHandle(read_end);
  return result;
}

// A cross build records the program's Unix path; Wine shows / as drive Z:.
std::string windows_path(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path.rfind('\\', 0) == 0 ? "Z:" + path : path;
}

std::string engine_program() {
  static const bool keeping_chosen = GetEnvironmentVariableW(L"MIRT_KEEP_DAYS", nullptr, 0) > 0 ||
                                     SetEnvironmentVariableW(L"MIRT_KEEP_DAYS", L"0");
  (void)keeping_chosen;
  return windows_path(MIRT_ENGINE_PROGRAM);
}

KeptDays::KeptDays(const char* days) {
  engine_program();
  wchar_t before[64] = L"";
  GetEnvironmentVariableW(L"MIRT_KEEP_DAYS", before, 64);
  before_ = win32::to_utf8(before);
  SetEnvironmentVariableW(L"MIRT_KEEP_DAYS", win32::widen(days).c_str());
}
KeptDays::~KeptDays() { SetEnvironmentVariableW(L"MIRT_KEEP_DAYS", win32::widen(before_).c_str()); }
const char* const kLineEnd = "\r\n";
const bool kQuotesInNames = false;

}  // namespace mirt::test
