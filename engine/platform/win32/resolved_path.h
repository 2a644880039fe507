#pragma once
// What an open file or directory is called on its volume, for telling
// whether two trees or a link and a tree overlap.

#include <windows.h>

#include <optional>
#include <string>

namespace mirt::win32 {

// The volume's own form of the path, with every link resolved and without
// the \\?\ prefix; empty where the volume cannot name it (some RAM disks and
// network redirectors refuse to).
std::wstring final_path(HANDLE handle);

// The absolute form of `path` as written (GetFullPathNameW): the current
// directory and drive filled in, "." and ".." taken as the text reads, links
// not looked at. std::nullopt when the system refuses the path.
std::optional<std::wstring> absolute_path(const std::wstring& path);

// final_path, or where the volume refuses, the absolute form of `path` as
// written: links on the way are then taken as they stand.
std::wstring resolved_path(HANDLE handle, const std::wstring& path);

// True when one of the two paths is the other or lies inside it, letters
// of either case counting as the same.
bool overlap(const std::wstring& a, const std::wstring& b);

}  // namespace mirt::win32
