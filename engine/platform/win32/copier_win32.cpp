// Every copy is a run of the system's xcopy, started directly (no command
// interpreter sees a path). It is taken from the system directory, never
// found through the current directory or the search path, where a planted
// xcopy.exe would run with the user's rights. xcopy splits its own command
// line by rules that are not documented, so its switches go bare and the
// paths in the one form both usual readings agree on.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "path/path.h"
#include "platform/console.h"
#include "platform/copier.h"
#include "platform/win32/command_line.h"
#include "platform/win32/file_stamps.h"
#include "platform/win32/find.h"
#include "platform/win32/process_start.h"
#include "platform/win32/root_paths_win32.h"
#include "platform/win32/short_name.h"
#include "platform/win32/system_error.h"
#include "platform/win32/text.h"
#include "report.h"
#include "versions/versions_keeper.h"

namespace mirt {

namespace {

using Switches = std::vector<std::wstring>;

// /I wherever xcopy could otherwise ask whether the destination is a file or
// a directory. The file copy has no /E: with it xcopy also copies every file
// of the same name in the subdirectories of the source's folder, through
// whatever stands at their place in the backup.
const Switches kFirstBackupSwitches{L"/I", L"/F", L"/E", L"/D", L"/C", L"/Y", L"/H", L"/R", L"/K", L"/O", L"/X", L"/G"};
const Switches kDirectorySwitches{L"/I", L"/F", L"/E", L"/C", L"/Y", L"/H", L"/R", L"/K", L"/O", L"/X", L"/G"};
// xcopy stops with "Insufficient memory" at a path longer than this, though
// the system and the engine reach far past it.
constexpr std::size_t kXcopyLongestPath = 254;

const Switches kFileSwitches{L"/F", L"/C", L"/Y", L"/H", L"/R", L"/K", L"/O", L"/X", L"/G"};

std::wstring system_xcopy() {
  wchar_t dir[MAX_PATH];
  const UINT length = GetSystemDirectoryW(dir, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(dir, length) + L"\\xcopy.exe";
}

// xcopy's documented statuses; 1, "no files were found to copy", is what an
// empty directory or a first backup with nothing newer ends with.
const char* failed_status(DWORD status) {
  switch (status) {
    case 0:
    case 1:
      return nullptr;
    case 2:
      return "stopped by Ctrl+C";
    case 4:
      return "initialisation error";
    case 5:
      return "disk write error";
    default:
      return "unknown status";
  }
}

// Why the file copy must not write to `target`, or empty: xcopy writes
// through a link, and through a short name into the entry it belongs to.
std::string unwritable(const std::wstring& target) {
  const DWORD attributes = GetFileAttributesW(win32::file_path(target).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && win32::is_link(attributes))
    return "a link stands where the source has a file; not followed";
  const std::wstring owner = win32::short_name_owner(target);
  if (!owner.empty()) return "the name is the short name of " + win32::to_utf8(owner) + " in the backup; not copied over it";
  return {};
}

// A source file's size and times at one moment: a file whose stamp differs
// after its copy was written to meanwhile, whatever its last-write time says,
// since a writer can put that back; the change time it cannot.
struct SourceStamp {
  LONGLONG size = 0, written = 0, changed = 0;
  bool operator==(const SourceStamp&) const = default;
};

std::optional<SourceStamp> stamp_source(const std::wstring& path) {
  const win32::Handle file(CreateFileW(win32::file_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
  if (!file.open() || !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) ||
      !GetFileSizeEx(file.get(), &size))
    return std::nullopt;
  return SourceStamp{size.QuadPart, basic.LastWriteTime.QuadPart, basic.ChangeTime.QuadPart};
}

// xcopy wrote a copy of a source that changed meanwhile in place, with the
// time the source had: given the earliest time there is instead, it is
// never taken for current, and the next run copies the file again.
bool mark_stale(const std::wstring& target) {
  const win32::Handle file(CreateFileW(win32::file_path(target).c_str(), FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  const FILETIME earliest{1, 0};
  return file.open() && SetFileTime(file.get(), nullptr, nullptr, &earliest);
}

// The null device: a question xcopy asks finds its input at an end and
// gives up at once, where an inherited hidden console would wait for ever.
HANDLE null_input() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

class XcopyCopier : public Copier {
 public:
  XcopyCopier(Report& report, VersionsKeeper* versions)
      : report_(report), versions_(versions), xcopy_(system_xcopy()) {}

  // xcopy says nothing of the files /D leaves: those newer than their
  // source are told by the stamps of both trees as the copy began. Only a
  // backup that holds files can keep any, so only then is the source listed.
  void first_backup_copy(const char* source_root, const char* destination_root) override {
    Switches args{win32::widen(source_root), win32::widen(destination_root)};
    args.insert(args.end(), kFirstBackupSwitches.begin(), kFirstBackupSwitches.end());
    const win32::FileStamps before = win32::stamp_files(args[1]);
    const win32::FileStamps sources = before.empty() ? win32::FileStamps{} : win32::stamp_files(args[0]);
    const std::optional<win32::FileStamps> after = run(args, source_root, args[1], before);
    if (!after) return;
    for (const std::wstring& name : win32::kept_newer(sources, before, *after))
      report_.kept_newer(win32::to_utf8(join_path(args[1], name)));
  }

  void copy_directory(const char* source_dir, const char* destination_dir) override {
    Switches args = kDirectorySwitches;
    args.push_back(win32::widen(source_dir));
    args.push_back(win32::widen(destination_dir));
    run(args, source_dir, args.back(), win32::stamp_files(args.back()));
  }

  void copy_file(const char* source_file, const char* destination_dir) override {
    const std::wstring source = win32::widen(source_file);
    const std::wstring target = win32::widen(destination_dir) + last_name(source);
    if (source.size() > kXcopyLongestPath || target.size() > kXcopyLongestPath)
      return report_.failure("xcopy(" + win32::to_utf8(target) + "): the path is longer than the " +
                             std::to_string(kXcopyLongestPath) + " characters xcopy can copy; not copied");
    const std::string why = unwritable(target);
    if (!why.empty()) return report_.failure("xcopy(" + win32::to_utf8(target) + "): " + why);
    Switches args = kFileSwitches;
    args.push_back(source);
    args.push_back(win32::widen(destination_dir));
    set_aside_replaced(target);
    const std::optional<SourceStamp> before = stamp_source(source);
    if (!run(args, source_file, target, win32::stamp_files(target)) || !before || stamp_source(source) == before) return;
    std::string failure = "copy(" + std::string(source_file) + "): the file changed while it was copied; ";
    failure += mark_stale(target) ? "its copy is copied again by the next run"
                                  : win32::last_error("SetFileTime", win32::to_utf8(target));
    report_.failure(failure);
  }

  // xcopy gives the directories it creates their attributes; the modes and
  // owners an interrupted run can leave wrong are a POSIX matter.
  void copy_directory_metadata(const char*, const char*) override {}

  // Each xcopy has ended, its copies made, when its call returns.
  void flush() override {}
  bool working() const override { return false; }

  bool follows_links() const override { return true; }

  std::size_t longest_path() const override { return kXcopyLongestPath; }

 private:
  // xcopy writes over the file it replaces: that file goes into the versions
  // folder first. Should the copy then fail, the old file is there, and the
  // next run copies the file again.
  void set_aside_replaced(const std::wstring& target) {
    const DWORD attributes = GetFileAttributesW(win32::file_path(target).c_str());
    if (!versions_ || !versions_->keeping() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return;
    std::string err;
    if (versions_->keep_replaced(win32::to_utf8(target), &err))
      report_.kept_replaced();
    else
      write_stdout("not kept: " + win32::to_utf8(target) + " (replaced; " + err + ")\n");
  }

  // A copy that cannot start or that xcopy ends with a failing status is a
  // failure of the run; the run goes on with the next entry. What it copied
  // to `target`, whose files were `before` as the copy began, is counted
  // either way. The stamps of `target` after a run of xcopy, or none when it
  // did not start.
  std::optional<win32::FileStamps> run(const Switches& args, const char* source, const std::wstring& target,
                                       const win32::FileStamps& before) {
    if (xcopy_.empty()) return fail(win32::last_error("GetSystemDirectory", source));
    std::vector<std::wstring> argv{xcopy_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::wstring line = win32::command_line(argv);
    const HANDLE input = null_input();
    if (input == INVALID_HANDLE_VALUE) return fail(win32::last_error("CreateFile", "NUL"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // The child writes into the same log: our lines must be out before its.
    flush_stdout();
    // A start that fails has not touched the backup.
    const BOOL started = win32::start_process([&] {
      return CreateProcessW(xcopy_.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                            &process);
    });
    const DWORD start_error = GetLastError();
    CloseHandle(input);
    if (!started)
      return fail(win32::system_error("CreateProcess", win32::to_utf8(xcopy_), start_error) + " (" + source +
                  " not copied)");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    win32::FileStamps after = win32::stamp_files(target);
    const win32::CopiedFiles copied = win32::copied_files(before, after);
    report_.copied(copied.files, copied.bytes);
    if (const char* why = failed_status(status))
      report_.failure("xcopy(" + std::string(source) + "): exit status " + std::to_string(status) + ", " + why);
    return after;
  }

  std::nullopt_t fail(const std::string& message) {
    report_.failure(message);
    return std::nullopt;
  }

  Report& report_;
  VersionsKeeper* const versions_;
  const std::wstring xcopy_;
};

}  // namespace

// The walks hand xcopy only trees without links, so it has nothing to guard.
std::unique_ptr<Copier> make_copier(Report& report, const RunRoots&, VersionsKeeper* versions) {
  return std::make_unique<XcopyCopier>(report, versions);
}

}  // namespace mirt
