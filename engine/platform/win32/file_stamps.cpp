/*
 * Takes the size and last-write time of each file under a target into a map keyed by the path
 * below it, recursing through real directories and skipping links. Snapshots taken before and
 * after a copy are compared by copied_files. kept_newer adds a snapshot of the source to find
 * files the copy left because they were newer.
 */
#include "platform/win32/file_stamps.h"

#include "path/path.h"
#include "platform/win32/find.h"
#include "platform/win32/text.h"

namespace mirt::win32 {

namespace {

// Joins the two 32-bit halves: size high 1 and low 5 give 4294967301.
FileStamp stamp_of(DWORD size_high, DWORD size_low, const FILETIME& written) {
  return {(std::uint64_t{size_high} << 32) | size_low,
          (std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime};
}

// Two seconds in FILETIME's 100 ns units.
constexpr std::uint64_t kFatTimeStep = 20'000'000;

// Only a later backup counts. Within two seconds it must also differ in size: 1 s later at the
// same size is taken as a FAT copy, while 2 s later counts as newer.
bool newer_version(const FileStamp& backup, const FileStamp& source) {
  if (backup.written <= source.written) return false;
  return backup.size != source.size || backup.written - source.written >= kFatTimeStep;
}

void stamp_directory(const std::wstring& dir, const std::wstring& below, FileStamps* stamps) {
  WIN32_FIND_DATAW data;
  HANDLE handle;
  DWORD code;
  // An empty or unlistable directory adds nothing, and no error is reported.
  if (find_first(dir, &data, &handle, &code) != FindStart::entry) return;
  do {
    if (is_dot_name(data.cFileName) || is_link(data.dwFileAttributes)) continue;
    const std::wstring name = join_path(below, data.cFileName);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      stamp_directory(join_path(dir, data.cFileName), name, stamps);
    else
      (*stamps)[name] = stamp_of(data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
  } while (FindNextFileW(handle, &data));
  FindClose(handle);
}

}  // namespace

FileStamps stamp_files(const std::wstring& target) {
  FileStamps stamps;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(file_path(target).c_str(), GetFileExInfoStandard, &data) ||
      is_link(data.dwFileAttributes))
    return stamps;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    std::wstring dir = target;
    while (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    stamp_directory(dir, {}, &stamps);
  } else {
    stamps[{}] = stamp_of(data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
  }
  return stamps;
}

CopiedFiles copied_files(const FileStamps& before, const FileStamps& after) {
  CopiedFiles copied;
  for (const auto& [name, stamp] : after) {
    const auto was = before.find(name);
    // Only new or changed files count. Files present before but gone after are not counted at all.
    if (was != before.end() && was->second == stamp) continue;
    ++copied.files;
    copied.bytes += stamp.size;
  }
  return copied;
}

std::vector<std::wstring> kept_newer(const FileStamps& sources, const FileStamps& before, const FileStamps& after) {
  std::vector<std::wstring> kept;
  for (const auto& [name, stamp] : before) {
    const auto now = after.find(name);
    const auto source = sources.find(name);
    if (now != after.end() && now->second == stamp && source != sources.end() && newer_version(stamp, source->second))
      kept.push_back(name);
  }
  return kept;
}

}  // namespace mirt::win32
