#pragma once
// Processes the window starts, hidden: backup.bat through the command
// interpreter, and the engine itself for a preview. Windows only.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "backup_action.h"
#include "launcher_start.h"

namespace mirtgui {

// Starts `script_path` with `arguments` (launcher_arguments) through the
// system's cmd.exe in a console of its own without a window,
// the current directory as its own and `environment` added to ours for the
// child only. The process handle, or nullptr with `error` set to
// "call(path): reason".
HANDLE start_script_hidden(const std::string& script_path, const std::string& arguments,
                           const std::vector<EnvironmentEntry>& environment, std::string& error);

// Runs `program` with `arguments` (each quoted with engine_argument) and
// `environment` added to ours without
// a console, so that it writes in the window's ANSI code page, collecting its
// standard output (the plan reads all of it) and standard error, and calls
// `wait` every few milliseconds until it has ended.
PreviewRun run_hidden_collecting(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<EnvironmentEntry>& environment,
                                 const std::function<void()>& wait);

// "call(subject): reason" for the calling thread's last error.
std::string last_error_text(const char* call, const std::string& subject);

}  // namespace mirtgui
