// The file services on the wide API, so every name is used exactly as the
// listing gave it, and with the \\?\ form for paths past MAX_PATH.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "path/path.h"
#include "platform/file_system.h"
#include "platform/win32/destination_locks.h"
#include "platform/win32/entry_name.h"
#include "platform/win32/find.h"
#include "platform/win32/resolved_path.h"
#include "platform/win32/root_paths_win32.h"
#include "platform/win32/short_name.h"
#include "platform/win32/source_links.h"
#include "platform/win32/system_error.h"
#include "platform/win32/text.h"
#include "rules/time_rule.h"

namespace mirt {

namespace {

using win32::file_path;
using win32::Handle;
using win32::identity_of;
using win32::is_absent;
using win32::is_link;
using win32::is_real_directory;
using win32::last_error;
using win32::open_source_directory;
using win32::system_error;
using win32::to_utf8;
using win32::widen;

class Win32Listing : public Listing {
 public:
  // `links` judges the directory links of a source listing; null for the backup's.
  Win32Listing(HANDLE find, const WIN32_FIND_DATAW& first, std::string dir, win32::LockedChain held,
               const win32::SourceLinks* links)
      : find_(find), data_(first), dir_(std::move(dir)), held_(std::move(held)), links_(links) {}
  ~Win32Listing() override {
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
  }

  Found next(DirEntry* entry, std::string* err) override {
    if (find_ == INVALID_HANDLE_VALUE) return Found::end;
    if (!first_ && !FindNextFileW(find_, &data_)) {
      const DWORD code = GetLastError();
      if (code == ERROR_NO_MORE_FILES) return Found::end;
      *err = system_error("FindNextFile", dir_, code);
      return Found::failed;
    }
    const char* call = first_ ? "FindFirstFile" : "FindNextFile";
    first_ = false;
    name_ = to_utf8(data_.cFileName);
    const std::string path = join_path(dir_, name_);
    const char* why = win32::unusable_name(data_.cFileName);
    // A case-sensitive folder (a share from another system) can hold two
    // names that a Windows path cannot tell apart.
    if (!why && !seen_.insert(win32::folded(data_.cFileName)).second)
      why = kCaseTwinReason;
    if (why) {
      *err = std::string(call) + "(" + path + "): " + why + "; left as it is";
      return Found::refused;
    }
    entry->name = name_.c_str();
    entry->is_link = is_link(data_.dwFileAttributes);
    entry->is_directory = is_real_directory(data_.dwFileAttributes);
    if (links_ && entry->is_link && (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      switch (links_->judge(widen(path), err)) {
        case win32::LinkVerdict::walk:
          entry->is_directory = true;
          break;
        case win32::LinkVerdict::left_out:
          return Found::left_out;
        case win32::LinkVerdict::failed:
          return Found::refused;
      }
    }
    return Found::entry;
  }

 private:
  HANDLE find_;
  WIN32_FIND_DATAW data_;
  std::string dir_;
  std::string name_;
  win32::LockedChain held_;  // the listed directory and those above it stay put
  const win32::SourceLinks* links_;
  std::unordered_set<std::wstring> seen_;
  bool first_ = true;
};

HANDLE open_for_reading(const char* path) {
  return CreateFileW(file_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// 1970 in 100 ns steps since 1601.
constexpr std::int64_t kUnixEpoch = 116444736000000000;

// A time in 100 ns steps since 1601, as nanoseconds since 1970.
std::int64_t unix_nanoseconds(std::int64_t since_1601) { return (since_1601 - kUnixEpoch) * 100; }

std::int64_t unix_nanoseconds(const FILETIME& t) {
  return unix_nanoseconds(static_cast<std::int64_t>(static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime));
}

// The two-second step of a time in Windows' own local time, which knows the
// user's zone and its summer times as the system's tools read them.
std::optional<DosStep> windows_dos_step(std::int64_t unix_ns) {
  const std::uint64_t since_1601 = static_cast<std::uint64_t>(unix_ns / 100 + kUnixEpoch);
  const FILETIME written{static_cast<DWORD>(since_1601), static_cast<DWORD>(since_1601 >> 32)};
  FILETIME local;
  WORD date, time;
  if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return std::nullopt;
  return DosStep{date, time};
}

// A time outside the DOS range is compared exactly.
bool same_time(HANDLE source, HANDLE destination) {
  FILETIME s_written, d_written;
  if (!GetFileTime(source, nullptr, nullptr, &s_written) || !GetFileTime(destination, nullptr, nullptr, &d_written))
    return false;
  if (const std::optional<bool> same =
          same_time_by_rule(unix_nanoseconds(s_written), unix_nanoseconds(d_written), windows_dos_step))
    return *same;
  return CompareFileTime(&s_written, &d_written) == 0;
}

bool remove_path(const std::wstring& path, bool tree, std::uint64_t* removed, std::string* err);

// FindFirstFile would open the directory again without delete sharing, which
// the removal's own handle refuses: the children are read through a handle
// that allows it. The directory is held, so its path still names it.
bool remove_children(const std::wstring& dir, std::uint64_t* removed, std::string* err) {
  const Handle listing(CreateFileW(file_path(dir).c_str(), FILE_LIST_DIRECTORY,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!listing.open()) {
    *err = last_error("CreateFile", to_utf8(dir));
    return false;
  }
  std::vector<LONGLONG> buffer(8192);  // aligned as the records need
  bool ok = true;
  FILE_INFO_BY_HANDLE_CLASS batch = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(listing.get(), batch, buffer.data(),
                                      static_cast<DWORD>(buffer.size() * sizeof buffer[0]))) {
    batch = FileIdBothDirectoryInfo;
    const auto* record = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* child = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
      const std::wstring name(child->FileName, child->FileNameLength / sizeof(wchar_t));
      std::string child_err;
      if (!win32::is_dot_name(name.c_str()) && !remove_path(join_path(dir, name), true, removed, &child_err) && ok) {
        *err = child_err;  // the first failure names the problem; the rest still goes
        ok = false;
      }
      if (child->NextEntryOffset == 0) break;
      record += child->NextEntryOffset;
    }
  }
  const DWORD code = GetLastError();
  if (code != ERROR_NO_MORE_FILES && ok) {
    *err = system_error("GetFileInformationByHandleEx", to_utf8(dir), code);
    ok = false;
  }
  return ok;
}

// Opened for deletion without delete sharing, the entry checked is the entry
// removed: nobody can put a link in its place between the two, and a path
// through it names its own children.
HANDLE open_for_removal(const std::wstring& path) {
  return CreateFileW(file_path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool set_attributes(HANDLE handle, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times stay as they are
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

bool dispose(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// A link is removed as a link and never entered. Read-only entries go too,
// as a removal asks nothing; one that still cannot go keeps its attribute.
// A single deletion (`tree` false) leaves a real directory alone. An entry
// counts as removed once the system takes its disposition: it goes as the
// handle closes, or, where another program holds it open with delete
// sharing, as that program lets go; nobody can open it in between.
bool remove_path(const std::wstring& path, bool tree, std::uint64_t* removed, std::string* err) {
  const Handle entry(open_for_removal(path));
  BY_HANDLE_FILE_INFORMATION info;
  if (!entry.open() || !GetFileInformationByHandle(entry.get(), &info)) {
    *err = last_error("CreateFile", to_utf8(path));
    return false;
  }
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool real_directory = directory && win32::is_held_real_directory(entry.get(), path);
  const bool link = directory ? !real_directory : is_link(info.dwFileAttributes);
  if (real_directory && !tree) {
    *err = "DeleteFile(" + to_utf8(path) + "): a directory stands there now; left as it is";
    return false;
  }
  bool ok = true;
  if (real_directory) ok = remove_children(path, removed, err);
  const DWORD attributes = info.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT;
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) && !link;
  if (read_only) set_attributes(entry.get(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (dispose(entry.get())) {
    ++*removed;
    return ok;
  }
  const DWORD code = GetLastError();
  if (read_only) set_attributes(entry.get(), attributes);
  if (ok) *err = system_error(real_directory ? "RemoveDirectory" : "DeleteFile", to_utf8(path), code);
  return false;
}

// A lookup that finds nothing where a listing of the exact name still sees
// an entry: Wine drops a link whose target is gone this way.
bool listed_yet_unfound(const char* path) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(file_path(path).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                       nullptr, 0);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    return true;
  }
  return !is_absent(GetLastError());
}

bool is_file_not_found(DWORD code) { return code == ERROR_FILE_NOT_FOUND; }

// What stands at `path`. `in_backup` tells the backup's paths, whose links
// are links, from the source's, whose directory links are judged; `absent`
// says which errors mean that nothing is there.
EntryKind entry_kind(const char* path, bool in_backup, bool (*absent)(DWORD), const win32::SourceLinks& links,
                     std::string* err) {
  const DWORD attributes = GetFileAttributesW(file_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (!absent(code)) {
      *err = system_error("GetFileAttributes", path, code);
      return EntryKind::failed;
    }
    if (!listed_yet_unfound(path)) return EntryKind::missing;
    *err = std::string("GetFileAttributes(") + path +
           "): the name is listed, but nothing is found under it, as with a link whose target is gone";
    return EntryKind::failed;
  }
  const std::wstring wide = widen(path);
  const std::wstring owner = win32::short_name_owner(wide);
  if (!owner.empty()) {
    // The exact name is not there; in the backup, writing under it would
    // write to the entry whose short name it is.
    if (!in_backup) return EntryKind::missing;
    *err = std::string("GetFileAttributes(") + path + "): the name is the short name of " + to_utf8(owner) +
           "; left as it is";
    return EntryKind::failed;
  }
  if (!is_link(attributes)) return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::directory : EntryKind::file;
  if (in_backup || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return EntryKind::link;
  switch (links.judge(wide, err)) {
    case win32::LinkVerdict::walk:
      return EntryKind::directory;
    case win32::LinkVerdict::left_out:
      err->clear();  // the source listing says so once
      return EntryKind::link;
    case win32::LinkVerdict::failed:
      break;
  }
  return EntryKind::failed;
}

// `links` judges the directory links of a source listing; null for the backup's.
std::unique_ptr<Listing> list_directory(const char* dir, win32::LockedChain held, const win32::SourceLinks* links,
                                        std::string* err) {
  WIN32_FIND_DATAW data{};
  HANDLE find;
  DWORD code = 0;
  switch (win32::find_first(widen(dir), &data, &find, &code)) {
    case win32::FindStart::entry:
      return std::make_unique<Win32Listing>(find, data, dir, std::move(held), links);
    case win32::FindStart::empty:
      return std::make_unique<Win32Listing>(INVALID_HANDLE_VALUE, data, dir, std::move(held), links);
    case win32::FindStart::failed:
      break;
  }
  *err = system_error("FindFirstFile", dir, code);
  return nullptr;
}


bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return identity_of(a) == identity_of(b);
}

// Held without delete sharing: while the run holds a source directory,
// nothing can rename or remove it or a directory above it, so its path keeps
// naming it. A link is followed, as the source is only read.
class Win32HeldDirectory : public HeldDirectory {
 public:
  static std::unique_ptr<HeldDirectory> open(std::string path, const win32::SourceLinks& links, std::string* err) {
    BY_HANDLE_FILE_INFORMATION identity;
    const HANDLE handle = open_source_directory(path, &identity, err);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    auto held = std::unique_ptr<Win32HeldDirectory>(new Win32HeldDirectory(handle, std::move(path), links));
    held->identity_ = identity;
    return held;
  }
  ~Win32HeldDirectory() override { CloseHandle(handle_); }
  Win32HeldDirectory(const Win32HeldDirectory&) = delete;
  Win32HeldDirectory& operator=(const Win32HeldDirectory&) = delete;

  std::unique_ptr<Listing> list(std::string* err) override {
    return list_directory(path_.c_str(), {}, &links_, err);
  }

  // Only ERROR_FILE_NOT_FOUND is absence here: in a directory that is there,
  // a name it lacks gives nothing else. PATH_NOT_FOUND, NOT_READY,
  // DEVICE_NOT_CONNECTED, BAD_NETPATH, NETNAME_DELETED and the rest say the
  // directory itself is out of reach.
  EntryKind lookup(const char* name, std::string* err) override {
    return entry_kind(join_path(path_, name).c_str(), false, is_file_not_found, links_, err);
  }

  std::unique_ptr<HeldDirectory> hold(const char* name, std::string* err) override {
    return open(join_path(path_, name), links_, err);
  }

  std::optional<std::int64_t> change_time() override {
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle_, FileBasicInfo, &basic, sizeof basic)) return std::nullopt;
    return unix_nanoseconds(basic.ChangeTime.QuadPart);
  }

  bool in_place(std::string* err) override {
    BY_HANDLE_FILE_INFORMATION now, held;
    const Handle there(CreateFileW(file_path(path_).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!there.open() || !GetFileInformationByHandle(there.get(), &now)) {
      *err = last_error("CreateFile", path_);
      return false;
    }
    // The held handle fails once its volume is gone, even if another one
    // now answers to the same letter.
    if (!GetFileInformationByHandle(handle_, &held)) {
      *err = last_error("GetFileInformationByHandle", path_);
      return false;
    }
    if (same_identity(now, identity_) && same_identity(held, identity_)) return true;
    *err = "CreateFile(" + path_ + "): another directory stands there now";
    return false;
  }

 private:
  Win32HeldDirectory(HANDLE handle, std::string path, const win32::SourceLinks& links)
      : handle_(handle), path_(std::move(path)), links_(links) {}

  HANDLE handle_;
  std::string path_;
  BY_HANDLE_FILE_INFORMATION identity_{};
  const win32::SourceLinks& links_;
};

class Win32FileSystem : public FileSystem {
 public:
  explicit Win32FileSystem(const RunRoots& roots)
      : locks_(widen(roots.destination)), source_links_(widen(roots.source), widen(roots.destination)) {}

  std::unique_ptr<HeldDirectory> hold(const char* dir, std::string* err) override {
    return Win32HeldDirectory::open(dir, source_links_, err);
  }

  std::unique_ptr<Listing> open_listing(const char* dir, std::string* err) override {
    const std::wstring wide = widen(dir);
    win32::LockedChain held;
    if (!locks_.hold(wide, &held, err)) return nullptr;
    return list_directory(dir, std::move(held), locks_.covers(wide) ? nullptr : &source_links_, err);
  }

  EntryKind lookup(const char* path, std::string* err) override {
    return entry_kind(path, locks_.covers(widen(path)), is_absent, source_links_, err);
  }

  // An alias answers false too, so the copy is asked for and refused.
  bool same_file(const char* source, const char* destination) override {
    if (!win32::short_name_owner(widen(destination)).empty()) return false;
    const Handle s(open_for_reading(source));
    const Handle d(open_for_reading(destination));
    if (!s.open() || !d.open()) return false;
    if (!same_time(s.get(), d.get())) return false;
    LARGE_INTEGER s_size, d_size;
    return GetFileSizeEx(s.get(), &s_size) && GetFileSizeEx(d.get(), &d_size) && s_size.QuadPart == d_size.QuadPart;
  }

  // xcopy's /D: a later last-write time, or no file there.
  bool newer_in_source(const char* source, const char* destination) override {
    WIN32_FILE_ATTRIBUTE_DATA s, d;
    if (!GetFileAttributesExW(file_path(source).c_str(), GetFileExInfoStandard, &s)) return false;
    if (!GetFileAttributesExW(file_path(destination).c_str(), GetFileExInfoStandard, &d))
      return is_absent(GetLastError());
    return !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && CompareFileTime(&s.ftLastWriteTime, &d.ftLastWriteTime) > 0;
  }

  // Flushing a volume takes an administrator's handle to it: the copies are
  // xcopy's, and what reaches the disk when is the system's to decide.
  bool make_durable(std::string*) override { return true; }

  bool make_directory(const char* path, std::string* err) override { return win32::make_directory_at(path, err); }

  // A relative path would be given the boot volume's root, so it is made
  // absolute first. The volume path ends in a separator and may spell the
  // drive letter in another case than the path did; with the separator added
  // to the path it is at most as long.
  bool volume_root(const char* dir, bool* root, std::string* err) override {
    const std::optional<std::wstring> absolute = win32::absolute_path(widen(dir));
    if (!absolute) {
      *err = last_error("GetFullPathName", dir);
      return false;
    }
    std::wstring path = file_path(*absolute);
    if (path.empty() || path.back() != L'\\') path += L'\\';
    std::vector<wchar_t> volume(path.size() + 1);
    if (!GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
      *err = last_error("GetVolumePathName", dir);
      return false;
    }
    *root = win32::folded(volume.data()) == win32::folded(path);
    return true;
  }

  VolumeNaming volume_naming() const override { return VolumeNaming::windows; }

  bool remove_tree(const char* path, std::uint64_t* removed, std::string* err) override {
    const std::wstring wide = widen(path);
    win32::LockedChain held;
    return locks_.hold_parent(wide, &held, err) && remove_path(wide, true, removed, err);
  }

  // Never asked: lookups here ignore letter case, so a source directory
  // never names another spelling.
  bool names_one_entry(const char*, const char*) override { return false; }

  bool hide(const char* path, std::string* err) override {
    const std::wstring wide = file_path(widen(path));
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN))
      return true;
    *err = last_error("SetFileAttributes", path);
    return false;
  }

  bool rename_entry(const char* path, const char* new_path, std::string* err) override {
    const std::wstring wide = widen(path);
    const std::wstring new_wide = widen(new_path);
    win32::LockedChain held, new_held;
    if (!locks_.hold_parent(wide, &held, err)) return false;
    if (parent_of(new_wide) != parent_of(wide) && !locks_.hold_parent(new_wide, &new_held, err)) return false;
    if (MoveFileExW(file_path(wide).c_str(), file_path(new_wide).c_str(), 0)) return true;
    *err = last_error("MoveFileEx", path);
    return false;
  }

  bool delete_file(const char* path, std::string* err) override {
    const std::wstring wide = widen(path);
    win32::LockedChain held;
    std::uint64_t removed = 0;
    return locks_.hold_parent(wide, &held, err) && remove_path(wide, false, &removed, err);
  }

 private:
  win32::DestinationLocks locks_;
  win32::SourceLinks source_links_;
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system(const RunRoots& roots) { return std::make_unique<Win32FileSystem>(roots); }


std::string directory_argument(std::string_view dir) {
  const bool bare_drive = dir.size() == 2 && dir[1] == ':' &&
                          ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z'));
  return bare_drive ? std::string(dir) + "\\" : std::string(dir);
}

}  // namespace mirt
