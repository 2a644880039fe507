#pragma once
// What a walk works through: the file services it decides with, the copier
// it hands copies to, the report its failures go to and the run's word on
// the volumes' own folders.

#include <cstdint>
#include <string_view>

namespace mirt {

class Copier;
class FileSystem;
class Report;
class VersionsKeeper;
class VolumeFolders;

struct WalkServices {
  FileSystem& fs;
  Copier& copier;
  Report& report;
  VolumeFolders& volume_folders;
  // When the run began, in nanoseconds since 1970: a source directory whose
  // change time is later may have changed since the update walk listed it.
  std::int64_t run_started;
  // The run copies by the first backup's rule (newer files only), also when
  // a changed source directory is brought across again.
  bool first_backup = false;
  // Where removed entries go instead of away; none: they are deleted.
  VersionsKeeper* versions = nullptr;

  // What the walk says itself comes after the lines of the copies it gave
  // before, which may still be waiting for their sync.
  void failure(std::string_view message);
  void note(std::string_view line);
};

// True for the versions folder at the root of either tree: no walk's.
bool engines_own(std::string_view dir, std::string_view name, const WalkServices& services);

// The moment of now, as run_started holds it.
std::int64_t now_for_run();

}  // namespace mirt
