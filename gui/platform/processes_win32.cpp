#include <cstdio>
#include <string_view>

#include "platform/processes.h"

namespace mirtgui {
namespace {

std::vector<std::string> own_environment() {
  std::vector<std::string> entries;
  char* block = GetEnvironmentStringsA();
  if (block == nullptr) return entries;
  for (const char* at = block; *at != '\0'; at += entries.back().size() + 1) {
    entries.emplace_back(at);
  }
  FreeEnvironmentStringsA(block);
  return entries;
}

// Ours with `environment` added, as CreateProcess takes it.
std::string environment_block(const std::vector<EnvironmentEntry>& environment) {
  std::string block;
  for (const std::string& entry : child_environment(own_environment(), environment)) {
    block += entry;
    block += '\0';
  }
  block += '\0';
  return block;
}

}  // namespace

std::string last_error_text(const char* call, const std::string& subject) {
  const DWORD code = GetLastError();
  char reason[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, reason,
                           sizeof reason, nullptr);
  while (n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r')) reason[--n] = '\0';
  if (n == 0) std::snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(code));
  return std::string(call) + "(" + subject + "): " + reason;
}

HANDLE start_script_hidden(const std::string& script_path, const std::string& arguments,
                           const std::vector<EnvironmentEntry>& environment, std::string& error) {
  // The interpreter named by its full path, as CreateProcess's contract for
  // batch files asks; never a cmd.exe found in the current directory.
  char system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    error = last_error_text("GetSystemDirectory", "cmd.exe");
    return nullptr;
  }
  const std::string interpreter = std::string(system) + "\\cmd.exe";
  std::string block = environment_block(environment);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  std::string command = interpreter_command_line(script_path, arguments);
  // A console of its own without a window: Windows would give the script
  // one anyway, Wine only when asked, and chcp needs one.
  if (!CreateProcessA(interpreter.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, block.data(),
                      nullptr, &startup, &process)) {
    error = last_error_text("CreateProcess", script_path);
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

namespace {

// The pipe's end for the child, inheritable, and ours, not.
bool make_pipe(HANDLE& ours, HANDLE& theirs) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(&ours, &theirs, &inherit, 0)) return false;
  SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
  return true;
}

// Moves what `pipe` holds now into `into`, keeping at most its last
// 64 KiB: a preview lists every copy, and only its end is read whole.
// `lines`, when given, reads all of it.
void drain(HANDLE pipe, std::string& into, LogReader* lines = nullptr) {
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    char buffer[16384];
    DWORD n = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer < available ? sizeof buffer : available, &n, nullptr) || n == 0) {
      return;
    }
    into.append(buffer, n);
    if (lines != nullptr) lines->feed(std::string_view(buffer, n));
    constexpr std::size_t kKept = 65536;
    if (into.size() > 2 * kKept) into.erase(0, into.size() - kKept);
  }
}

}  // namespace

PreviewRun run_hidden_collecting(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<EnvironmentEntry>& environment, const std::function<void()>& wait) {
  PreviewRun run;
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) {
    run.error = last_error_text("CreatePipe", program);
    return run;
  }
  // The null device as input: nothing the child asks can wait for an answer.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE input =
      CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = input;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  std::string command = engine_argument(program);
  for (const std::string& argument : arguments) command += " " + engine_argument(argument);
  PROCESS_INFORMATION process = {};
  // No console at all: the engine then writes in the ANSI code page, the
  // window's own, where a console would give it the OEM one.
  std::string block = environment_block(environment);
  const BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                      block.data(), nullptr, &startup, &process);
  if (!started) run.error = last_error_text("CreateProcess", program);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (started) {
    run.started = true;
    CloseHandle(process.hThread);
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
      drain(out_read, run.output, &run.plan);
      drain(err_read, run.errors);
      wait();
    }
    drain(out_read, run.output, &run.plan);
    drain(err_read, run.errors);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    // -1 from the engine reads as 255, as a shell shows it.
    run.exit_status = status == 0xFFFFFFFFu ? 255 : static_cast<int>(status);
    CloseHandle(process.hProcess);
  }
  CloseHandle(out_read);
  CloseHandle(err_read);
  return run;
}

}  // namespace mirtgui
