#pragma once
// What a preview would do to the destination: the directories it would make,
// the files it would copy, each with its source, and the entries it would
// remove, with their counts. Its questions answer as the destination would
// stand once the plan is carried out, and ask the real services and the
// platform's copy questions wherever the plan has nothing to say. Paths are
// the destination's, with or without trailing separators.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/copy_facts.h"
#include "platform/file_system.h"
#include "platform/run_roots.h"
#include "preview/plan_counts.h"
#include "walk/volume_folders.h"

namespace mirt {

class Plan {
 public:
  Plan(const RunRoots& roots, FileSystem& real, CopyQuestions& questions)
      : real_(real), questions_(questions), roots_(roots) {}

  // What a planned copy puts itself over in the backup as it stands now.
  enum class Over { nothing, a_file, a_newer_file };
  // A copy of `bytes` bytes to `destination`.
  void add_copy(const std::string& source, const std::string& destination, std::uint64_t bytes, Over over);
  void add_directory(const std::string& path);
  // A directory is planned when its parent is or will be one; false with
  // *err when it cannot be. An existing directory is no error.
  bool make_directory(const std::string& path, std::string* err);
  // The entry and, for a tree, every entry beneath it, counted as the run's
  // removal would take them. A directory inside that cannot be listed cannot
  // be emptied: it and the directories above it stay, what it holds is not
  // counted, and the answer is false with *err.
  bool remove(const std::string& path, bool tree, std::string* err);

  // The source of the copy planned to `destination`; null when none is.
  const std::string* copy_source(const std::string& destination) const;
  bool planned_directory(const std::string& path) const;
  // Planned away itself, `path` given without trailing separators.
  bool planned_removal(const std::string& path) const;
  // Whatever stands at `path` now is gone once the plan is made: it or a
  // directory above it is planned away, or lies inside a planned directory.
  bool planned_anew(const std::string& path) const;
  // The entry as it will stand: a planned directory, a planned copy's file,
  // missing once planned away, otherwise what the real services find.
  EntryKind lookup(const std::string& path, std::string* err);
  // The listing as it will read: a planned directory is empty, an entry
  // planned away is left out, or shown as what the plan puts there.
  std::unique_ptr<Listing> listing(const std::string& dir, std::string* err);
  // A directory the copier could write into now or once the plan has made it.
  bool usable_directory(const std::string& path, std::string* err);

  // Every entry below dir, at every depth, links not followed; 0 for a
  // planned directory. A volume's own folder counts as one entry: what it
  // holds is the volume's, often closed to all but the system. False with
  // *err at a listing that fails, with the count holding what could be seen.
  bool count_entries(const std::string& dir, std::uint64_t* count, std::string* err);

  const PlanCounts& counts() const { return counts_; }
  const RunRoots& roots() const { return roots_; }

 private:
  struct TreeCount {
    std::uint64_t held = 0;       // every entry seen
    std::uint64_t removable = 0;  // those a removal of the tree would take
  };
  // The entries below dir; false with *err at the first listing that fails,
  // when dir cannot be emptied.
  bool count_tree(const std::string& dir, TreeCount* count, std::string* err);

  FileSystem& real_;
  VolumeFolders volume_folders_{real_};  // judged as the walks judge them, asked afresh
  CopyQuestions& questions_;
  const RunRoots roots_;
  PlanCounts counts_;
  std::set<std::string> directories_;           // planned, without trailing separators
  std::map<std::string, std::string> copies_;  // planned destination file -> its source
  std::set<std::string> removed_;               // planned away, without trailing separators
};

}  // namespace mirt
