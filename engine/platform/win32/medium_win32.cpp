#include <windows.h>

#include "platform/medium.h"
#include "platform/win32/system_error.h"
#include "platform/win32/text.h"

namespace mirt {

namespace {

// A stick pulled or a disk detached, a share's connection or server lost,
// a drive with no medium, a device's I/O failing (as one bad sector's does).
constexpr DWORD kGoneErrors[] = {ERROR_DEVICE_NOT_CONNECTED, ERROR_DEV_NOT_EXIST,       ERROR_NOT_READY,
                                 ERROR_NO_MEDIA_IN_DRIVE,    ERROR_NETNAME_DELETED,     ERROR_UNEXP_NET_ERR,
                                 ERROR_BAD_NETPATH,          ERROR_NETWORK_UNREACHABLE, ERROR_IO_DEVICE};

// What the calls below a drive letter that no longer names a drive say
// (Wine: "file not found" for the root's own folder).
constexpr DWORD kDriveGoneErrors[] = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_DRIVE};

template <std::size_t N>
bool listed(DWORD code, const DWORD (&codes)[N]) {
  for (const DWORD one : codes)
    if (code == one) return true;
  return false;
}

template <std::size_t N>
bool reason_among(std::string_view failure, const DWORD (&codes)[N], std::string* reason) {
  for (const DWORD code : codes) {
    *reason = win32::reason_text(code);
    if (failure.find("): " + *reason) != std::string_view::npos) return true;
  }
  return false;
}

// "D:\" for a root on a drive letter, else empty.
std::wstring drive_of(const std::wstring& root) {
  if (root.size() < 2 || root[1] != L':') return {};
  return root.substr(0, 2) + L"\\";
}

}  // namespace

bool may_be_gone(std::string_view failure, std::string* reason) {
  if (reason_among(failure, kGoneErrors, reason) || reason_among(failure, kDriveGoneErrors, reason)) return true;
  reason->clear();
  // xcopy says how it failed by its status alone: only the roots can tell.
  return failure.starts_with("xcopy(");
}

bool medium_gone(const std::string& root, std::string* reason) {
  const std::wstring wide = win32::widen(root);
  if (GetFileAttributesW(win32::file_path(wide).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD code = GetLastError();
  const std::wstring drive = drive_of(wide);
  const bool gone = listed(code, kGoneErrors) || (listed(code, kDriveGoneErrors) && !drive.empty() &&
                                                  GetDriveTypeW(drive.c_str()) == DRIVE_NO_ROOT_DIR);
  if (gone) *reason = win32::reason_text(code);
  return gone;
}

}  // namespace mirt
