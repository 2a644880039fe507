#include "platform/win32/source_links.h"

#include <windows.h>

#include "platform/win32/find.h"
#include "platform/win32/resolved_path.h"
#include "platform/win32/system_error.h"
#include "platform/win32/text.h"

namespace mirt::win32 {

namespace {

HANDLE open_target(const std::wstring& link) {
  return CreateFileW(file_path(link).c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::string left_out(const std::wstring& link, const std::string& why) {
  return "not walked (" + to_utf8(link) + "): " + why + "; left out of the backup";
}

}  // namespace

std::wstring SourceLinks::resolved(const std::wstring& root) {
  const HANDLE handle = open_target(root);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring path = resolved_path(handle, root);
  CloseHandle(handle);
  return path;
}

LinkVerdict SourceLinks::judge(const std::wstring& link, std::string* message) const {
  const HANDLE handle = open_target(link);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED) {
      *message = left_out(link, "a directory link whose target refuses to be opened");
      return LinkVerdict::left_out;
    }
    *message = system_error("CreateFile", to_utf8(link), code) + " (a directory link whose target cannot be reached)";
    return LinkVerdict::failed;
  }
  // Where the volume cannot name the target, nothing tells it from a folder
  // elsewhere: it is walked.
  const std::wstring target = final_path(handle);
  CloseHandle(handle);
  if (!target.empty() && overlap(target, source_)) {
    *message = left_out(link, "a link into the source tree, to " + to_utf8(target) + ", which is backed up where it lies");
    return LinkVerdict::left_out;
  }
  if (!target.empty() && overlap(target, destination_)) {
    *message = left_out(link, "a link into the backup, to " + to_utf8(target));
    return LinkVerdict::left_out;
  }
  WIN32_FIND_DATAW data;
  HANDLE find;
  DWORD code = 0;
  switch (find_first(link, &data, &find, &code)) {
    case FindStart::entry:
      FindClose(find);
      return LinkVerdict::walk;
    case FindStart::empty:
      return LinkVerdict::walk;
    case FindStart::failed:
      break;
  }
  if (code == ERROR_ACCESS_DENIED) {
    *message = left_out(link, "a directory link that refuses to be listed");
    return LinkVerdict::left_out;
  }
  *message = system_error("FindFirstFile", to_utf8(link), code) + " (a directory link)";
  return LinkVerdict::failed;
}

}  // namespace mirt::win32
