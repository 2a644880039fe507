#pragma once
// Volumes that make 8.3 short names (FAT, NTFS with short names on) answer
// a lookup of a short name with the entry it belongs to. A source entry
// whose name is, in the backup, the short name of another entry would then
// be compared with and copied over that other entry.

#include <string>

namespace mirt::win32 {

// The entry's own name when the last component of `path` names it only as its
// short name; empty when the name is its own, or nothing is there.
std::wstring short_name_owner(const std::wstring& path);

}  // namespace mirt::win32
