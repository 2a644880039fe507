#include "platform/win32/root_paths_win32.h"

#include <cstdint>
#include <vector>

#include "path/path.h"
#include "platform/win32/find.h"
#include "platform/win32/resolved_path.h"
#include "platform/win32/system_error.h"
#include "platform/win32/text.h"

namespace mirt {
namespace win32 {

bool make_directory_at(const char* path, std::string* err) {
  if (CreateDirectoryW(file_path(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
  *err = last_error("CreateDirectory", path);
  return false;
}

HANDLE open_for_identity(const std::wstring& path) {
  return CreateFileW(file_path(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

DirectoryId identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

HANDLE open_source_directory(const std::string& path, BY_HANDLE_FILE_INFORMATION* identity, std::string* err) {
  Handle handle(CreateFileW(file_path(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr));
  if (!handle.open()) {
    *err = last_error("CreateFile", path);
  } else if (!GetFileInformationByHandle(handle.get(), identity)) {
    *err = last_error("GetFileInformationByHandle", path);
  } else if (!(identity->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *err = system_error("CreateFile", path, ERROR_DIRECTORY);
  } else {
    return handle.release();
  }
  return INVALID_HANDLE_VALUE;
}

namespace {

// The roots are named before any lock or link judgement applies: a lookup
// here says only what stands at the path.
class Win32RootPaths : public RootPaths {
 public:
  bool opens_as_source(const char* dir, std::string* err) override {
    BY_HANDLE_FILE_INFORMATION identity;
    const Handle handle(open_source_directory(dir, &identity, err));
    return handle.open();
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
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::directory : EntryKind::file;
  }

  bool make_directory(const char* path, std::string* err) override { return make_directory_at(path, err); }

  bool ancestry(const char* path, std::vector<DirectoryId>* chain, bool* exists, std::string* err) override {
    chain->clear();
    // Absolute, so that a relative path that does not exist yet has a parent.
    const std::wstring given = widen(path);
    std::wstring at = absolute_path(given).value_or(given);
    *exists = true;
    HANDLE handle;
    DWORD code;
    while ((handle = open_for_identity(at)) == INVALID_HANDLE_VALUE &&
           ((code = GetLastError()) == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)) {
      *exists = false;
      const std::wstring parent = parent_of(at);
      if (parent.empty() || parent == at) break;  // a root, or "." itself
      at = parent;
    }
    const Handle nearest(handle);
    if (!nearest.open()) {
      *err = last_error("CreateFile", to_utf8(at));
      return false;
    }
    // The ancestors of the final path, with junctions and links resolved,
    // are the directories that really hold it.
    std::wstring up = resolved_path(nearest.get(), at);
    if (up.empty()) {
      *err = last_error("GetFullPathName", to_utf8(at));
      return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(nearest.get(), &info)) {
      *err = last_error("GetFileInformationByHandle", to_utf8(at));
      return false;
    }
    chain->push_back(identity_of(info));
    // Up to the volume's root; a share's server above it cannot be opened.
    while (!(up = parent_of(up)).empty()) {
      const Handle above(open_for_identity(up));
      if (!above.open() || !GetFileInformationByHandle(above.get(), &info)) break;
      chain->push_back(identity_of(info));
    }
    return true;
  }
};

}  // namespace
}  // namespace win32

std::unique_ptr<RootPaths> make_root_paths() { return std::make_unique<win32::Win32RootPaths>(); }

}  // namespace mirt
