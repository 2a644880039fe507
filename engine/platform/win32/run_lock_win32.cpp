#include <windows.h>

#include <vector>

#include "path/path.h"
#include "platform/run_lock.h"
#include "platform/win32/resolved_path.h"
#include "platform/win32/root_paths_win32.h"
#include "platform/win32/system_error.h"
#include "platform/win32/text.h"

namespace mirt {

namespace {

using win32::Handle;

// Named file mappings of the session that carry the process
// id of the run that made them. The system removes one when the last handle
// to it closes, which a process's death does too. Named after the
// destination's full path with links resolved and letters folded, so that
// every name of one directory meets the same mark.
constexpr wchar_t kRunMark[] = L"run";      // the destination: one run only
constexpr wchar_t kBelowMark[] = L"below";  // a directory above it: shared by every run below

// A named object's name may hold any character but a backslash; a full path
// holds no slash.
std::wstring mark_name(const wchar_t* kind, const std::wstring& path) {
  std::wstring name = win32::folded(path);
  for (wchar_t& c : name)
    if (c == L'\\') c = L'/';
  return std::wstring(L"Local\\mirt-") + kind + L":" + name;
}

class HeldMarks : public RunLock {
 public:
  ~HeldMarks() override {
    for (const HANDLE mark : marks_) CloseHandle(mark);
  }
  void keep(HANDLE mark) { marks_.push_back(mark); }

 private:
  std::vector<HANDLE> marks_;
};

// Makes the mark, or opens it where it exists already (*existed); null when
// the system refuses it.
HANDLE make_mark(const std::wstring& name, bool* existed) {
  const HANDLE mark = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), name.c_str());
  *existed = mark && GetLastError() == ERROR_ALREADY_EXISTS;
  return mark;
}

void sign(HANDLE mark) {
  if (void* view = MapViewOfFile(mark, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
    *static_cast<volatile DWORD*>(view) = GetCurrentProcessId();
    UnmapViewOfFile(view);
  }
}

// 0 while the mark's maker has not signed it yet.
DWORD signer_of(HANDLE mark) {
  DWORD process = 0;
  if (const void* view = MapViewOfFile(mark, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
    process = *static_cast<const volatile DWORD*>(view);
    UnmapViewOfFile(view);
  }
  return process;
}

// Whether some run holds the mark, its signer then in *process.
bool marked(const std::wstring& name, DWORD* process) {
  const HANDLE mark = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  if (!mark) return false;
  *process = signer_of(mark);
  CloseHandle(mark);
  return true;
}

}  // namespace

RunLockOutcome lock_run(const std::string& to_dir) {
  RunLockOutcome outcome;
  const std::wstring given = win32::widen(to_dir);
  const Handle dir(win32::open_for_identity(given));
  if (!dir.open()) {
    outcome.unlocked = win32::last_error("CreateFile", to_dir);
    return outcome;
  }
  const std::wstring full = win32::resolved_path(dir.get(), given);
  if (full.empty()) {
    outcome.unlocked = win32::last_error("GetFullPathName", to_dir);
    return outcome;
  }
  auto held = std::make_unique<HeldMarks>();
  bool existed = false;
  const HANDLE own = make_mark(mark_name(kRunMark, full), &existed);
  if (!own) {
    outcome.unlocked = win32::last_error("CreateFileMapping", to_dir);
    return outcome;
  }
  held->keep(own);
  if (existed) return RunLockOutcome::taken_by(signer_of(own));
  sign(own);
  std::vector<std::wstring> above;
  for (std::wstring up = full; !(up = parent_of(up)).empty();) above.push_back(up);
  for (const std::wstring& dir_above : above) {
    const HANDLE mark = make_mark(mark_name(kBelowMark, dir_above), &existed);
    if (!mark) continue;
    held->keep(mark);
    if (!existed) sign(mark);
  }
  // Only now, with every mark of its own made, does a run look for the
  // others': of two runs that start together, at least one sees the other.
  DWORD other = 0;
  if (marked(mark_name(kBelowMark, full), &other)) return RunLockOutcome::taken_by(other);
  for (const std::wstring& dir_above : above)
    if (marked(mark_name(kRunMark, dir_above), &other)) return RunLockOutcome::taken_by(other);
  outcome.held = std::move(held);
  return outcome;
}

}  // namespace mirt
