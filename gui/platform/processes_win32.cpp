#include "platform/processes.h"

#include <cstdio>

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

}  // namespace

std::string last_error_text(const char* call, const std::string& subject) {
  const DWORD code = GetLastError();
  char reason[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, reason, sizeof reason, nullptr);
  while (n > 0 && (reason[n - 1] == '\n' || reason[n - 1] == '\r')) reason[--n] = '\0';
  if (n == 0) std::snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(code));
  return std::string(call) + "(" + subject + "): " + reason;
}

HANDLE start_script_hidden(const std::string& script_path,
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
  std::string block;
  for (const std::string& entry : child_environment(own_environment(), environment)) {
    block += entry;
    block += '\0';
  }
  block += '\0';

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  std::string command = interpreter_command_line(script_path);
  if (!CreateProcessA(interpreter.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                      block.data(), nullptr, &startup, &process)) {
    error = last_error_text("CreateProcess", script_path);
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace mirtgui
