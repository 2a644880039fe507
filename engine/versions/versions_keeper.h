#pragma once
// What a run removes or replaces in its destination goes into the versions
// folder at the destination's root instead of away: into this run's folder,
// under its path relative to the root, by one rename on the same file
// system, so a mistake in the source is never a loss in the backup. Run
// folders older than the kept days are dropped at the start of each run.
// The versions folder at the root of either tree is the engine's own: the
// walks never copy, compare or remove it, also when keeping is off.

#include <cstdint>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

class FileSystem;

class VersionsKeeper {
 public:
  // `days` 0 keeps nothing: removals are deletions, and nothing is made.
  VersionsKeeper(FileSystem& fs, std::string source_root, std::string destination_root, std::time_t started,
                 int days);

  bool keeping() const { return days_ > 0; }
  int days() const { return days_; }

  // True for the entry `name` of `dir` when it is the versions folder at
  // the root of either tree.
  bool engines_own(std::string_view dir, std::string_view name) const;

  // Moves the destination's entry `path` into this run's folder, and counts
  // in *entries what it held (itself, and a folder's every entry, listed in
  // its new place where the walk took it for a directory). False,
  // with *err, where it cannot go there (another file system mounted below
  // the root, a medium that refuses): the caller removes it as without
  // keeping. The walks move through their own file services, which leave a
  // directory before it moves where the system asks that.
  bool keep(FileSystem& fs, const std::string& path, bool is_directory, std::uint64_t* entries, std::string* err);

  // Moves the file `path` aside just before a copy replaces it. Asked from
  // the copy workers too.
  bool keep_replaced(const std::string& path, std::string* err);

  // Where kept entries go, as the lines name it: ".mirt-versions/2026-12-17 18-30-05".
  const std::string& run_folder() const { return shown_; }

  struct Dropped {
    std::uint64_t runs = 0;
    std::string failure;  // the first run folder that could not be dropped, and why
  };
  // Removes the run folders older than the kept days, and only folders
  // whose names are run folders'. Nothing while keeping is off.
  Dropped drop_expired(std::time_t now);

  // Removes the oldest run folder but this run's own, to make room for a
  // copy: its name, or empty when there is none (or keeping is off).
  std::string drop_oldest();

 private:
  // The run folders in the versions folder but this run's, oldest first.
  std::vector<std::string> earlier_runs(std::string* err);
  // The entries of the kept folder `dir`, itself included; what cannot be
  // listed counts as itself alone.
  std::uint64_t count_tree(FileSystem& fs, const std::string& dir);
  // Makes `dir` below the run's folder, and each folder above it, once a run.
  bool make_folder(FileSystem& fs, const std::string& dir, std::string* err);

  FileSystem& fs_;
  const std::string source_root_, destination_root_;
  const int days_;
  const std::string versions_;  // the versions folder's path
  const std::string run_;       // this run's folder's path
  const std::string shown_;
  std::mutex lock_;  // keep_replaced comes from the copy workers
  std::set<std::string> made_;
};

// The versions folder's line after a run dropped old run folders:
// "dropped 3 runs of versions older than 30 days".
std::string dropped_runs_line(std::uint64_t runs, int days);

}  // namespace mirt
