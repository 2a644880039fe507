#include "launcher_start.h"

#include <algorithm>
#include <cctype>

namespace mirtgui {
namespace {

std::string name_of(const std::string& entry) {
  // A leading '=' belongs to the name (the drives' current directories,
  // "=C:=C:\work").
  const std::size_t at = entry.find('=', 1);
  return entry.substr(0, at);
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool is_drive_relative(const std::string& text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
         text[1] == ':' && (text.size() == 2 || (text[2] != '\\' && text[2] != '/'));
}

}  // namespace

std::string engine_argument(const std::string& text) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

std::string launcher_arguments(const std::string& from, const std::string& to) {
  if ((from + to).find_first_of("%!\"") != std::string::npos) return " \"\" \"\"";
  return " \"" + from + "\" \"" + to + "\"";
}

std::string interpreter_command_line(const std::string& script_path,
                                     const std::string& arguments) {
  return "cmd.exe /d /v:off /s /c \"\"" + script_path + "\"" + arguments + "\"";
}

std::vector<std::string> child_environment(std::vector<std::string> parent,
                                           const std::vector<EnvironmentEntry>& own) {
  parent.erase(std::remove_if(parent.begin(), parent.end(),
                              [&](const std::string& entry) {
                                const std::string name = upper(name_of(entry));
                                return std::any_of(own.begin(), own.end(), [&](const auto& o) {
                                  return upper(o.first) == name;
                                });
                              }),
               parent.end());
  for (const auto& [name, value] : own) parent.push_back(name + "=" + value);
  std::stable_sort(parent.begin(), parent.end(), [](const std::string& a, const std::string& b) {
    return upper(name_of(a)) < upper(name_of(b));
  });
  return parent;
}

std::optional<std::string> folder_refusal(const std::string& folder, bool survives_console) {
  if (is_drive_relative(folder)) {
    return folder.substr(0, 2) + " without a backslash names the folder that drive is in at "
           "the moment, not its root. Write " + folder.substr(0, 2) +
           "\\ for the whole drive, or the full path of the folder.";
  }
  if (!survives_console) {
    return "The folder name \"" + folder + "\" holds characters that the command interpreter "
           "of backup.bat cannot pass on unchanged. Choose a folder whose name it can pass on.";
  }
  return std::nullopt;
}

std::optional<std::string> script_path_refusal(const std::string& script_path) {
  if (script_path.find('%') == std::string::npos) return std::nullopt;
  return "Cannot start the launcher script " + script_path +
         ": the command interpreter would read the % in its folder's name as a variable. "
         "Move mirtGUI.exe, mirt.exe and backup.bat to a folder without % in its name.";
}

}  // namespace mirtgui
