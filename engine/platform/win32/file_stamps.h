#pragma once
// What a run of xcopy copied, as the destination shows it. xcopy writes its
// listing straight into the engine's standard output, so the engine never
// reads it; instead it notes the size and last-write time of every file at
// the copy's target before the run and counts the files that are new or
// changed after it. xcopy keeps the source's time on each copy, and every
// file it is given to write differs from what stands there (a newer
// source, a missing or differing copy), so a file it wrote shows as
// changed and one it left does not.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mirt::win32 {

struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t written = 0;  // last-write time, FILETIME units
  bool operator==(const FileStamp&) const = default;
};

// By path below the target; the target itself, when it is a file, under "".
using FileStamps = std::map<std::wstring, FileStamp>;

// Every file at or below `target`; directories are entered, links are
// neither entered nor counted (the walks hand xcopy only trees without
// them). A missing target has no files; what cannot be listed is left out.
FileStamps stamp_files(const std::wstring& target);

struct CopiedFiles {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// The files of `after` that `before` lacks or held with another stamp.
CopiedFiles copied_files(const FileStamps& before, const FileStamps& after);

// The files a newer-files copy (xcopy's /D) left as they were because they
// are newer than their source: in `before` and `after` with one stamp, and
// newer than their stamp in `sources`, the source tree as the copy began.
// FAT keeps a write time in two-second steps, so a copy there can look up to
// two seconds newer than its source: within that, a file of the source's
// size is its copy, not a newer version.
std::vector<std::wstring> kept_newer(const FileStamps& sources, const FileStamps& before, const FileStamps& after);

}  // namespace mirt::win32
