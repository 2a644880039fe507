// Every copy is a run of the system's xcopy, started directly (no command
// interpreter sees a path) with one quoted argument per path and switch. It
// is taken from the system directory, never found through the current
// directory or the search path, where a planted xcopy.exe would run with
// the user's rights.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/copier.h"
#include "platform/win32/command_line.h"
#include "platform/win32/system_error.h"
#include "platform/win32/text.h"
#include "report.h"

namespace mirt {

namespace {

using Switches = std::vector<std::wstring>;

const Switches kFirstBackupSwitches{L"/F", L"/E", L"/D", L"/C", L"/Y", L"/H", L"/R", L"/K", L"/O", L"/X", L"/G"};
const Switches kDirectorySwitches{L"/I", L"/F", L"/E", L"/C", L"/Y", L"/H", L"/R", L"/K", L"/O", L"/X", L"/G"};
const Switches kFileSwitches{L"/F", L"/E", L"/C", L"/Y", L"/H", L"/R", L"/K", L"/O", L"/X", L"/G"};

std::wstring system_xcopy() {
  wchar_t dir[MAX_PATH];
  const UINT length = GetSystemDirectoryW(dir, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(dir, length) + L"\\xcopy.exe";
}

class XcopyCopier : public Copier {
 public:
  explicit XcopyCopier(Report& report) : report_(report), xcopy_(system_xcopy()) {}

  void first_backup_copy(const char* source_root, const char* destination_root) override {
    Switches args{win32::widen(source_root), win32::widen(destination_root)};
    args.insert(args.end(), kFirstBackupSwitches.begin(), kFirstBackupSwitches.end());
    run(args, source_root);
  }

  void copy_directory(const char* source_dir, const char* destination_dir) override {
    Switches args = kDirectorySwitches;
    args.push_back(win32::widen(source_dir));
    args.push_back(win32::widen(destination_dir));
    run(args, source_dir);
  }

  void copy_file(const char* source_file, const char* destination_dir) override {
    // The listing calls a link to a directory a link, not a directory; given
    // to xcopy as a file it would spill the linked tree into destination_dir
    // itself. It is copied as the directory it shows, as the first backup does.
    const DWORD attributes = GetFileAttributesW(win32::file_path(source_file).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const std::string source = source_file;
      const std::string destination = destination_dir + source.substr(source.find_last_of(kSeparator) + 1);
      return copy_directory(source_file, destination.c_str());
    }
    Switches args = kFileSwitches;
    args.push_back(win32::widen(source_file));
    args.push_back(win32::widen(destination_dir));
    run(args, source_file);
  }

  bool copies_links_as_links() const override { return false; }

  // xcopy gives the directories it creates their attributes; the modes and
  // owners an interrupted run can leave wrong are a POSIX matter.
  void copy_directory_metadata(const char*, const char*) override {}

 private:
  // A copy that cannot start or that xcopy ends with a nonzero status is a
  // failure of the run; the run goes on with the next entry.
  void run(const Switches& args, const char* source) {
    if (xcopy_.empty()) return report_.failure(win32::last_error("GetSystemDirectory", source));
    std::vector<std::wstring> argv{xcopy_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::wstring line = win32::command_line(argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // The child writes into the same log: our lines must be out before its.
    flush_stdout();
    if (!CreateProcessW(xcopy_.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
      return report_.failure(win32::last_error("CreateProcess", win32::to_utf8(xcopy_)) + " (" + source +
                             " not copied)");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (status != 0) report_.failure("xcopy(" + std::string(source) + "): exit status " + std::to_string(status));
  }

  Report& report_;
  const std::wstring xcopy_;
};

}  // namespace

std::unique_ptr<Copier> make_copier(Report& report) { return std::make_unique<XcopyCopier>(report); }

}  // namespace mirt
