#include "platform/win32/destination_locks.h"

#include "platform/win32/find.h"
#include "platform/win32/system_error.h"
#include "platform/win32/text.h"

namespace mirt::win32 {

class LockedDirectory {
 public:
  explicit LockedDirectory(HANDLE handle) : handle_(handle) {}
  ~LockedDirectory() { CloseHandle(handle_); }
  LockedDirectory(const LockedDirectory&) = delete;
  LockedDirectory& operator=(const LockedDirectory&) = delete;

 private:
  HANDLE handle_;
};

namespace {

// No FILE_SHARE_DELETE: while this is open nobody can rename the directory
// or put something else in its place. An open for attributes alone would not
// count: sharing binds only an open that asks for data access.
HANDLE open_held(const std::wstring& path, bool follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(file_path(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, flags, nullptr);
}

bool is_below(const std::wstring& root, const std::wstring& path) {
  if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
  return root.back() == L'\\' || path[root.size()] == L'\\';
}

}  // namespace

bool is_held_real_directory(HANDLE handle, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(handle, &info) && is_real_directory(info.dwFileAttributes) &&
         is_real_directory(GetFileAttributesW(file_path(path).c_str()));
}

bool DestinationLocks::covers(const std::wstring& path) const {
  return !root_.empty() && (path == root_ || is_below(root_, path));
}

bool DestinationLocks::hold(const std::wstring& dir, LockedChain* chain, std::string* err) {
  chain->clear();
  if (dir != root_ && !is_below(root_, dir)) return true;
  std::size_t end = root_.size();
  for (std::size_t depth = 0;; ++depth) {
    const std::wstring prefix = dir.substr(0, end);
    std::shared_ptr<LockedDirectory> held;
    if (depth < held_.size() && held_[depth].first == prefix) held = held_[depth].second.lock();
    if (!held) {
      // The root is the user's choice and may itself be a link.
      const HANDLE handle = open_held(prefix, depth == 0);
      if (handle == INVALID_HANDLE_VALUE) {
        *err = last_error("CreateFile", to_utf8(prefix));
        return false;
      }
      held = std::make_shared<LockedDirectory>(handle);
      const bool real = depth == 0 || is_held_real_directory(handle, prefix);
      if (!real) {
        *err = "CreateFile(" + to_utf8(prefix) + "): a directory on the way is now a link; not followed";
        return false;
      }
      held_.resize(depth);
      held_.emplace_back(prefix, held);
    }
    chain->push_back(std::move(held));
    if (end >= dir.size()) return true;
    end = dir.find(L'\\', end + 1);
    if (end == std::wstring::npos) end = dir.size();
  }
}

bool DestinationLocks::hold_parent(const std::wstring& path, LockedChain* chain, std::string* err) {
  const std::size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos || !is_below(root_, path)) {
    chain->clear();
    return true;
  }
  // A root written with its closing backslash holds the entry directly.
  return hold(slash < root_.size() ? root_ : path.substr(0, slash), chain, err);
}

}  // namespace mirt::win32
