#pragma once
// The three copy operations of a run. Each lists every file it copies on
// standard output ("SRC -> DST") and ends with a count line, reports each
// failure through the Report and goes on with the next entry. On Windows they
// are runs of the system's xcopy; elsewhere they are done in-process with the
// same effect as xcopy's switches.

#include <cstddef>
#include <memory>

#include "platform/run_roots.h"

namespace mirt {

class Report;
class VersionsKeeper;

class Copier {
 public:
  virtual ~Copier() = default;

  // The whole source tree onto the destination root, replacing only files
  // whose source is newer than the destination copy or that have none.
  virtual void first_backup_copy(const char* source_root, const char* destination_root) = 0;

  // A source directory that the destination lacks, copied whole, empty
  // subdirectories included.
  virtual void copy_directory(const char* source_dir, const char* destination_dir) = 0;

  // One file into the destination directory (which ends with a separator),
  // under its own name, replacing what is there. The copy and its lines may
  // still wait for a sync shared with the next copies when this returns.
  virtual void copy_file(const char* source_file, const char* destination_dir) = 0;

  // Puts in place (or discards, when their sync failed) the copies still
  // waiting, and says their lines: called before anything that depends on
  // them is done or said. A copier that copies at once has nothing to do.
  virtual void flush() = 0;

  // Copies that found no room on the destination's medium are tried once
  // more, one at a time, once the run's removals have freed what they free;
  // one that still does not fit is a failure that names the room it needs.
  // A copier that cannot tell a lack of room from other failures has
  // reported each one already.
  virtual void retry_short_of_room() {}

  // True while copies handed over are still being written or synced on
  // other threads: the device is busy with the engine's own work, and a walk
  // timing its own calls then learns nothing of the device.
  virtual bool working() const = 0;

  // Gives a directory present on both sides the source's metadata where it
  // differs, on every run: a directory left by an interrupted copy is repaired
  // by the next run. Prints nothing unless it fails.
  virtual void copy_directory_metadata(const char* source_dir, const char* destination_dir) = 0;

  // True when a whole-tree copy follows the links it meets in the source and
  // writes through those in the destination (xcopy does both): the walks
  // then hand it only trees without links.
  virtual bool follows_links() const = 0;

  // The longest path, in characters, the copier can copy from or to; 0 when
  // the path buffers are its only limit. A tree holding a longer path is
  // walked, and each file past the limit is refused by copy_file with a
  // message, rather than left to the copier's own.
  virtual std::size_t longest_path() const = 0;
};

// The copier of one run: below roots.destination it never writes through a
// link that appears while the run goes on. A file it replaces goes into
// `versions` first, where that keeps anything.
std::unique_ptr<Copier> make_copier(Report& report, const RunRoots& roots, VersionsKeeper* versions = nullptr);

}  // namespace mirt
