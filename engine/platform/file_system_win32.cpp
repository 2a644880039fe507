// The file services on the wide API, so every name is used exactly as the
// listing gave it, and with the \\?\ form for paths past MAX_PATH.

#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/win32/find.h"
#include "platform/win32/system_error.h"
#include "platform/win32/text.h"

namespace mirt {

namespace {

using win32::file_path;
using win32::is_link;
using win32::is_real_directory;
using win32::last_error;
using win32::system_error;
using win32::to_utf8;
using win32::widen;

// Only these mean "not there"; a share that went away or a drive that is not
// ready must never be taken for absence.
bool is_absent(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (open()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class Win32Listing : public Listing {
 public:
  Win32Listing(HANDLE find, const WIN32_FIND_DATAW& first, std::string dir)
      : find_(find), data_(first), dir_(std::move(dir)) {}
  ~Win32Listing() override {
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
  }

  Step next(DirEntry* entry, std::string* err) override {
    if (find_ == INVALID_HANDLE_VALUE) return Step::end;
    if (!first_ && !FindNextFileW(find_, &data_)) {
      const DWORD code = GetLastError();
      if (code == ERROR_NO_MORE_FILES) return Step::end;
      *err = system_error("FindNextFile", dir_, code);
      return Step::failed;
    }
    first_ = false;
    name_ = to_utf8(data_.cFileName);
    entry->name = name_.c_str();
    entry->is_directory = is_real_directory(data_.dwFileAttributes);
    return Step::entry;
  }

 private:
  HANDLE find_;
  WIN32_FIND_DATAW data_;
  std::string dir_;
  std::string name_;
  bool first_ = true;
};

HANDLE open_for_reading(const char* path) {
  return CreateFileW(file_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The last-write time as a DOS date and time in local time: two-second
// steps, years 1980 to 2107. False when it has no DOS form.
bool dos_time(HANDLE file, WORD* date, WORD* time) {
  FILETIME written, local;
  return GetFileTime(file, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local) &&
         FileTimeToDosDateTime(&local, date, time);
}

bool remove_entry(const std::wstring& path, DWORD attributes, std::string* err);

bool remove_children(const std::wstring& dir, std::string* err) {
  WIN32_FIND_DATAW data{};
  HANDLE find;
  DWORD code = 0;
  const win32::FindStart start = win32::find_first(dir, &data, &find, &code);
  if (start == win32::FindStart::empty) return true;
  if (start == win32::FindStart::failed) {
    *err = system_error("FindFirstFile", to_utf8(dir), code);
    return false;
  }
  bool ok = true;
  do {
    if (win32::is_dot_name(data.cFileName)) continue;
    std::string child_err;
    if (!remove_entry(dir + L'\\' + data.cFileName, data.dwFileAttributes, &child_err) && ok) {
      *err = child_err;  // the first failure names the problem; the rest still goes
      ok = false;
    }
  } while (FindNextFileW(find, &data));
  code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES && ok) {
    *err = system_error("FindNextFile", to_utf8(dir), code);
    ok = false;
  }
  return ok;
}

// A link is removed as a link and never entered. Read-only entries go too,
// as a tree removal asks nothing; one that still cannot go keeps its
// attribute.
bool remove_entry(const std::wstring& path, DWORD attributes, std::string* err) {
  const std::wstring target = file_path(path);
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  bool ok = true;
  if (directory && !is_link(attributes)) ok = remove_children(path, err);
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) && !is_link(attributes);
  if (read_only) SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (directory ? RemoveDirectoryW(target.c_str()) : DeleteFileW(target.c_str())) return ok;
  const DWORD code = GetLastError();
  if (read_only) SetFileAttributesW(target.c_str(), attributes);
  if (ok) *err = system_error(directory ? "RemoveDirectory" : "DeleteFile", to_utf8(path), code);
  return false;
}

// The volume's own form of the path, without the \\?\ prefix.
std::wstring final_path(HANDLE handle) {
  wchar_t buffer[32768];
  const DWORD length = GetFinalPathNameByHandleW(handle, buffer, sizeof buffer / sizeof buffer[0],
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= sizeof buffer / sizeof buffer[0]) return {};
  std::wstring path(buffer, length);
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<Listing> open_listing(const char* dir, std::string* err) override {
    WIN32_FIND_DATAW data{};
    HANDLE find;
    DWORD code = 0;
    switch (win32::find_first(widen(dir), &data, &find, &code)) {
      case win32::FindStart::entry:
        return std::make_unique<Win32Listing>(find, data, dir);
      case win32::FindStart::empty:
        return std::make_unique<Win32Listing>(INVALID_HANDLE_VALUE, data, dir);
      case win32::FindStart::failed:
        break;
    }
    *err = system_error("FindFirstFile", dir, code);
    return nullptr;
  }

  EntryKind lookup(const char* path, std::string* err) override {
    const DWORD attributes = GetFileAttributesW(file_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = GetLastError();
      if (is_absent(code)) return EntryKind::missing;
      *err = system_error("GetFileAttributes", path, code);
      return EntryKind::failed;
    }
    if (is_link(attributes)) return EntryKind::link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::directory : EntryKind::file;
  }

  bool same_file(const char* source, const char* destination) override {
    const Handle s(open_for_reading(source));
    const Handle d(open_for_reading(destination));
    if (!s.open() || !d.open()) return false;
    WORD s_date, s_time, d_date, d_time;
    if (!dos_time(s.get(), &s_date, &s_time) || !dos_time(d.get(), &d_date, &d_time)) return false;
    if (s_date != d_date || s_time != d_time) return false;
    LARGE_INTEGER s_size, d_size;
    return GetFileSizeEx(s.get(), &s_size) && GetFileSizeEx(d.get(), &d_size) && s_size.QuadPart == d_size.QuadPart;
  }

  // Removals here read each entry's reparse attribute before entering it.
  // They work by path, so a directory swapped for a link in the instant
  // between that check and the removal is not yet guarded against.
  void confine_changes_to(const char*) override {}

  bool make_directory(const char* path, std::string* err) override {
    if (CreateDirectoryW(file_path(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    *err = last_error("CreateDirectory", path);
    return false;
  }

  bool remove_tree(const char* path, std::string* err) override {
    const std::wstring wide = widen(path);
    const DWORD attributes = GetFileAttributesW(file_path(wide).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      *err = last_error("GetFileAttributes", path);
      return false;
    }
    return remove_entry(wide, attributes, err);
  }

  bool delete_file(const char* path, std::string* err) override {
    const std::wstring target = file_path(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    // A link to a directory is removed as a directory, which removes only the link.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (RemoveDirectoryW(target.c_str())) return true;
      *err = last_error("RemoveDirectory", path);
      return false;
    }
    if (DeleteFileW(target.c_str())) return true;
    *err = last_error("DeleteFile", path);
    return false;
  }

  bool resolve(const char* path, std::string* resolved, std::string* err) override {
    const Handle handle(CreateFileW(file_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.open()) {
      *err = last_error("CreateFile", path);
      return false;
    }
    const std::wstring final = final_path(handle.get());
    if (final.empty()) {
      *err = last_error("GetFinalPathNameByHandle", path);
      return false;
    }
    *resolved = to_utf8(final);
    return true;
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system() { return std::make_unique<Win32FileSystem>(); }

}  // namespace mirt
