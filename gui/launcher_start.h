#pragma once
// How the window starts backup.bat so that every folder name reaches the
// engine as it is. The folders travel in two environment variables set for
// the script only, already quoted as the engine's arguments, which the
// shipped script prefers and reads through FOR /F (see backup.bat): the
// command interpreter never expands them. They are also the script's %1
// and %2, as a script of the user's own expects, wherever the interpreter
// hands them over unchanged.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirtgui {

inline constexpr char kFromVariable[] = "MIRTGUI_FROM";
inline constexpr char kToVariable[] = "MIRTGUI_TO";
// The engine reads how many days to keep what a run removes or replaces.
inline constexpr char kKeepDaysVariable[] = "MIRT_KEEP_DAYS";
inline constexpr int kKeptDays = 30;
// Where the engine keeps them, at the destination's root.
inline constexpr char kVersionsFolderName[] = ".mirt-versions";

using EnvironmentEntry = std::pair<std::string, std::string>;  // name, value

// `text` as one argument that the C runtime's parser (and
// CommandLineToArgvW) reads back as exactly `text`: always quoted, a quote
// inside escaped, and a run of backslashes doubled where it precedes a quote
// or the closing quote.
std::string engine_argument(const std::string& text);

// The script's arguments, after its path: " \"FROM\" \"TO\"". The interpreter
// expands a %NAME% in its command line, and a script that turns delayed
// expansion on reads !NAME! in %1 too, so when either folder holds % or !
// (or a quote, which no folder name holds) both arguments are empty quotes,
// " \"\" \"\"": nothing that could name another folder.
std::string launcher_arguments(const std::string& from, const std::string& to);

// The interpreter's command line for the script and its `arguments`
// (launcher_arguments): no AutoRun commands, no delayed expansion whatever
// the registry says, and /s so that exactly the outer pair of quotes is
// taken off whatever the script's path holds.
std::string interpreter_command_line(const std::string& script_path,
                                     const std::string& arguments);

// The child's environment: the parent's "NAME=value" entries, those named
// like one of `own` (letter case ignored) replaced by it, sorted by name
// without regard to case as the system expects of an environment block.
std::vector<std::string> child_environment(std::vector<std::string> parent,
                                           const std::vector<EnvironmentEntry>& own);

// Why the window cannot hand `folder` to the engine unchanged, or
// std::nullopt. `survives_console` says whether the text comes back
// unchanged through the code page of the script's console, which its
// FOR /F reads its variables in.
std::optional<std::string> folder_refusal(const std::string& folder, bool survives_console);

// Why the script at `script_path` cannot be started exactly, or
// std::nullopt: the interpreter expands a %NAME% in its own command line,
// and the script finds the engine through its own path.
std::optional<std::string> script_path_refusal(const std::string& script_path);

}  // namespace mirtgui
