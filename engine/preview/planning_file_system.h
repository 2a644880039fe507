#pragma once
// The file services of a preview. Questions go to the real services and are
// answered as the destination would stand after the operations planned so
// far: a directory the run would create reads as an empty directory, a file
// it would copy as the same file as its source. Changes are counted, never
// made, so a preview creates, writes and removes nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/root_paths.h"
#include "preview/plan_counts.h"

namespace mirt {

// Also the root paths a preview checks its roots through: the destination
// path it would create is planned like every other directory.
class PlanningFileSystem : public FileSystem, public RootPaths {
 public:
  PlanningFileSystem(const RunRoots& roots, FileSystem& real, RootPaths& real_paths, PlanCounts& counts)
      : real_(real), real_paths_(real_paths), counts_(counts), root_(roots.destination) {}

  // The source is only read: it is held as the run would hold it.
  std::unique_ptr<HeldDirectory> hold(const char* dir, std::string* err) override {
    return real_.hold(dir, err);
  }
  std::unique_ptr<Listing> open_listing(const char* dir, std::string* err) override;
  EntryKind lookup(const char* path, std::string* err) override;
  bool same_file(const char* source, const char* destination) override;
  // A preview changes nothing, so has nothing to put on disk.
  bool make_durable(const char*, std::string*) override { return true; }
  // Plans the directory when its parent is or will be a directory.
  bool make_directory(const char* path, std::string* err) override;
  // Counts the tree and everything beneath it.
  bool remove_tree(const char* path, std::string* err) override;
  bool delete_file(const char* path, std::string* err) override;
  // Never asked: a preview learns nothing of the destination's letter case.
  bool rename_entry(const char*, const char*, std::string*) override { return true; }
  // A planned directory counts as there; its chain starts at its nearest
  // existing ancestor, as nothing planned has an identity yet.
  bool ancestry(const char* path, std::vector<DirectoryId>* chain, bool* exists, std::string* err) override;
  bool opens_as_source(const char* dir, std::string* err) override { return real_paths_.opens_as_source(dir, err); }

  // What the planning copier records and asks.
  void plan_copy(const std::string& source, const std::string& destination) { copies_[destination] = source; }
  void plan_directory(const std::string& path);
  bool planned_copy(const std::string& path) const { return copies_.count(path) != 0; }
  bool planned_directory(const std::string& path) const;
  bool planned_removal(const std::string& path) const { return removed_.count(path) != 0; }
  // Whatever stands at `path` now is gone once the plan is made: it or a
  // directory above it is planned away, or lies inside a planned directory.
  bool planned_anew(const std::string& path) const;
  // A directory the copier could write into now or once the plan has made it.
  bool usable_directory(const std::string& path, std::string* err);

  // Every entry below dir, at every depth, links not followed; 0 for a
  // planned directory. False with *err at a listing that fails, with the
  // count holding what could be seen.
  bool count_entries(const char* dir, std::uint64_t* count, std::string* err);
  const std::string& destination_root() const { return root_; }

 private:
  FileSystem& real_;
  RootPaths& real_paths_;
  PlanCounts& counts_;
  const std::string root_;
  std::set<std::string> directories_;           // planned, without trailing separators
  std::map<std::string, std::string> copies_;  // planned destination file -> its source
  std::set<std::string> removed_;               // planned away, without trailing separators
};

}  // namespace mirt
