// A stand-in for the system's xcopy in the Windows tests, since Wine's own
// rejects switches the engine passes. It appends its arguments to the file
// named by MIRT_XCOPY_LOG, one line per run, tab-separated, and its raw
// command line to the same name with ".raw" added, and then copies as xcopy
// does for the switches it is given: /I /F /E /D /C /Y /H /R /K, with /O /X
// /G accepted and without effect here. Its statuses are xcopy's: 0 files
// copied, 1 none found to copy, 4 an unknown switch, a missing source or a
// command line that xcopy might read otherwise (a quoted switch, a path
// that splits differently with and without backslash escapes), 5 a failed
// copy. A question xcopy would ask (or any, when MIRT_XCOPY_ASK is set) is
// put on standard output and an answer read from standard input, as xcopy
// does: with nothing to read it ends with status 4, and on an input that
// stays open and silent it waits for ever. With MIRT_XCOPY_PAUSE naming a file,
// it first creates that file and waits until the test removes it, so that a
// test can act while the engine waits for its copy. It prints as xcopy
// does, in the console's output code page (the ANSI code page without a
// console), and never a byte-order mark.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/find.h"
#include "platform/win32/text.h"
#include "support/command_line_readings.h"

namespace {

using mirt::win32::file_path;

struct Options {
  bool create_directory = false;  // /I
  bool full_names = false;        // /F
  bool subdirectories = false;    // /E
  bool only_newer = false;        // /D
  bool go_on = false;             // /C
  bool overwrite = false;         // /Y
  bool hidden = false;            // /H
  bool read_only = false;         // /R
  bool keep_attributes = false;   // /K
};

void say(const std::wstring& line) {
  const std::string text = mirt::win32::to_code_page(line + L"\n", mirt::win32::output_code_page());
  std::fputs(text.c_str(), stdout);
}

std::wstring join(const std::wstring& dir, const std::wstring& name) {
  return dir.empty() || dir.back() == L'\\' ? dir + name : dir + L'\\' + name;
}

DWORD attributes_of(const std::wstring& path) { return GetFileAttributesW(file_path(path).c_str()); }
bool is_directory(const std::wstring& path) {
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool newer(const std::wstring& source, const std::wstring& destination) {
  WIN32_FILE_ATTRIBUTE_DATA s, d;
  if (!GetFileAttributesExW(file_path(destination).c_str(), GetFileExInfoStandard, &d)) return true;
  if (!GetFileAttributesExW(file_path(source).c_str(), GetFileExInfoStandard, &s)) return true;
  return CompareFileTime(&s.ftLastWriteTime, &d.ftLastWriteTime) > 0;
}

std::wstring reason(DWORD code) {
  wchar_t text[512];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, 512, nullptr);
  std::wstring line(text, length);
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  return line;
}

// xcopy stops at a path past this, whatever the switches, with a message
// that names neither the path nor the cause. Where its exact limit falls
// is not documented: this is the shortest reading.
constexpr std::size_t kLongestPath = 254;

bool too_long(const std::wstring& source, const std::wstring& destination) {
  return source.size() > kLongestPath || destination.size() > kLongestPath;
}

class Copy {
 public:
  explicit Copy(const Options& options) : options_(options) {}

  // False when the run must stop: a question xcopy would ask, a path too
  // long for it, or an error without /C.
  bool file(const std::wstring& source, const std::wstring& destination) {
    if (too_long(source, destination)) return out_of_memory();
    const DWORD existing = attributes_of(destination);
    if (existing != INVALID_FILE_ATTRIBUTES) {
      if (options_.only_newer && !newer(source, destination)) return true;
      if (!options_.overwrite) return ask(L"Overwrite " + destination + L" (Yes/No/All)?");
      if ((existing & FILE_ATTRIBUTE_READONLY) && options_.read_only)
        SetFileAttributesW(file_path(destination).c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!CopyFileW(file_path(source).c_str(), file_path(destination).c_str(), FALSE))
      return fail(L"File creation error - " + reason(GetLastError()) + L" " + destination);
    // Set outright: a copy over an existing file need not take the source's.
    const DWORD kept = attributes_of(source);
    SetFileAttributesW(file_path(destination).c_str(),
                       options_.keep_attributes ? kept : kept & ~FILE_ATTRIBUTE_READONLY);
    say(options_.full_names ? source + L" -> " + destination : source);
    ++copied_;
    return true;
  }

  bool tree(const std::wstring& source, const std::wstring& destination) {
    if (too_long(source, destination)) return out_of_memory();
    if (!CreateDirectoryW(file_path(destination).c_str(), nullptr) && !is_directory(destination))
      return fail(L"Unable to create directory - " + destination);
    return for_each(source, [&](const WIN32_FIND_DATAW& entry) {
      const std::wstring from = join(source, entry.cFileName), to = join(destination, entry.cFileName);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return !options_.subdirectories || tree(from, to);
      return file(from, to);
    });
  }

  // xcopy given one file and /E also copies the files of that name in the
  // subdirectories of the file's folder, creating those subdirectories.
  bool same_named(const std::wstring& dir, const std::wstring& destination, const std::wstring& name) {
    return for_each(dir, [&](const WIN32_FIND_DATAW& entry) {
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
      const std::wstring from = join(dir, entry.cFileName), to = join(destination, entry.cFileName);
      const DWORD match = attributes_of(join(from, name));
      if (match != INVALID_FILE_ATTRIBUTES && !(match & FILE_ATTRIBUTE_DIRECTORY) && listed(match)) {
        if (!CreateDirectoryW(file_path(to).c_str(), nullptr) && !is_directory(to))
          return fail(L"Unable to create directory - " + to);
        if (!file(join(from, name), join(to, name))) return false;
      }
      return same_named(from, to, name);
    });
  }

  bool ask(const std::wstring& question) {
    say(question + L" ");
    std::fflush(stdout);
    char answer[64];
    DWORD got = 0;
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), answer, sizeof answer, &got, nullptr);
    status_ = 4;  // no answer this double could act on
    return false;
  }

  int finish() {
    say(std::to_wstring(copied_) + L" File(s) copied");
    return status_ == 0 && copied_ == 0 ? 1 : status_;
  }

 private:
  bool listed(DWORD attributes) const {
    return options_.hidden || !(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  }

  template <typename Visit>
  bool for_each(const std::wstring& dir, Visit visit) {
    WIN32_FIND_DATAW entry{};
    HANDLE find;
    DWORD code = 0;
    const mirt::win32::FindStart start = mirt::win32::find_first(dir, &entry, &find, &code);
    if (start == mirt::win32::FindStart::empty) return true;
    if (start == mirt::win32::FindStart::failed) return fail(L"File not found - " + dir);
    bool go_on = true;
    do {
      if (!mirt::win32::is_dot_name(entry.cFileName) && listed(entry.dwFileAttributes)) go_on = visit(entry);
    } while (go_on && FindNextFileW(find, &entry));
    FindClose(find);
    return go_on;
  }

  bool out_of_memory() {
    say(L"Insufficient memory");
    status_ = 4;
    return false;
  }

  bool fail(const std::wstring& message) {
    say(message);
    status_ = 5;
    return options_.go_on;
  }

  const Options& options_;
  int copied_ = 0;
  int status_ = 0;
};

void append_line(const std::wstring& log, const std::wstring& line) {
  const std::string text = mirt::win32::to_utf8(line + L"\n");
  const HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

void log_arguments(const std::vector<std::wstring>& args) {
  wchar_t log[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"MIRT_XCOPY_LOG", log, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::wstring line;
  for (std::size_t i = 1; i < args.size(); ++i) line += (i > 1 ? L"\t" : L"") + args[i];
  append_line(log, line);
  append_line(std::wstring(log) + L".raw", GetCommandLineW());
}

// Why xcopy might not read the command line as the engine meant it, or null.
const wchar_t* misreadable(const std::wstring& raw, const std::vector<std::wstring>& args) {
  if (raw.find(L"\"/") != std::wstring::npos) return L"a quoted switch may be taken for a path";
  if (mirt::test::split_plain(raw) != args) return L"the arguments split otherwise without backslash escapes";
  return nullptr;
}

bool asked_to_ask() { return GetEnvironmentVariableW(L"MIRT_XCOPY_ASK", nullptr, 0) > 0; }

bool take_switch(const std::wstring& arg, Options* options) {
  if (arg.size() != 2) return false;
  switch (towupper(arg[1])) {
    case L'I': options->create_directory = true; return true;
    case L'F': options->full_names = true; return true;
    case L'E': options->subdirectories = true; return true;
    case L'D': options->only_newer = true; return true;
    case L'C': options->go_on = true; return true;
    case L'Y': options->overwrite = true; return true;
    case L'H': options->hidden = true; return true;
    case L'R': options->read_only = true; return true;
    case L'K': options->keep_attributes = true; return true;
    case L'O': case L'X': case L'G': return true;
    default: return false;
  }
}

int run(const Options& options, const std::wstring& source, const std::wstring& destination) {
  Copy copy(options);
  if (asked_to_ask()) {
    copy.ask(L"Overwrite " + destination + L" (Yes/No/All)?");
    return copy.finish();
  }
  const DWORD attributes = attributes_of(source);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    say(L"File not found - " + source);
    copy.finish();
    return 4;
  }
  const bool into_directory = !destination.empty() && destination.back() == L'\\';
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (is_directory(destination) || options.create_directory || into_directory)
      copy.tree(source, destination);
    else
      copy.ask(L"Does " + destination + L" specify a file name or directory name on the target?");
    return copy.finish();
  }
  const std::size_t slash = source.find_last_of(L'\\');
  const std::wstring name = source.substr(slash + 1);
  if (into_directory || is_directory(destination)) {
    if (copy.file(source, join(destination, name)) && options.subdirectories)
      copy.same_named(source.substr(0, slash), destination, name);
  } else {
    copy.ask(L"Does " + destination + L" specify a file name or directory name on the target?");
  }
  return copy.finish();
}

// Bounded, so that a test that forgets to let go cannot hang the suite.
void pause_if_asked() {
  wchar_t marker[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"MIRT_XCOPY_PAUSE", marker, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  CloseHandle(CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  for (int waited = 0; waited < 600 && attributes_of(marker) != INVALID_FILE_ATTRIBUTES; ++waited) Sleep(100);
}

}  // namespace

int main() {
  const std::wstring raw = GetCommandLineW();
  const std::vector<std::wstring> args = mirt::test::split_escaping(raw);
  log_arguments(args);
  if (const wchar_t* why = misreadable(raw, args)) {
    say(L"Invalid command line - " + std::wstring(why) + L": " + raw);
    return 4;
  }
  pause_if_asked();
  Options options;
  std::vector<std::wstring> paths;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    if (arg.size() >= 1 && arg[0] == L'/') {
      if (!take_switch(arg, &options)) {
        say(L"Invalid parameter - " + arg);
        return 4;
      }
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2) {
    say(L"Invalid number of parameters");
    return 4;
  }
  return run(options, paths[0], paths[1]);
}
