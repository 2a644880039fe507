#pragma once
// The file services of a preview. Questions go to the real services and are
// answered as the destination would stand after the operations planned so
// far: a directory the run would create reads as an empty directory, a file
// it would copy as the same file as its source. Changes go into the plan,
// never onto the disk, so a preview creates, writes and removes nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/root_paths.h"

namespace mirt {

class Plan;

// Also the root paths a preview checks its roots through: the destination
// path it would create is planned like every other directory.
class PlanningFileSystem : public FileSystem, public RootPaths {
 public:
  PlanningFileSystem(FileSystem& real, RootPaths& real_paths, Plan& plan)
      : real_(real), real_paths_(real_paths), plan_(plan) {}

  // The source is only read: it is held as the run would hold it.
  std::unique_ptr<HeldDirectory> hold(const char* dir, std::string* err) override {
    return real_.hold(dir, err);
  }
  std::unique_ptr<Listing> open_listing(const char* dir, std::string* err) override;
  EntryKind lookup(const char* path, std::string* err) override;
  bool same_file(const char* source, const char* destination) override;
  bool newer_in_source(const char* source, const char* destination) override {
    return real_.newer_in_source(source, destination);
  }
  // A directory the run would make is no volume's root.
  bool volume_root(const char* dir, bool* root, std::string* err) override;
  VolumeNaming volume_naming() const override { return real_.volume_naming(); }
  // A preview changes nothing, so has nothing to put on disk.
  bool make_durable(std::string*) override { return true; }
  // Plans the directory when its parent is or will be a directory.
  bool make_directory(const char* path, std::string* err) override;
  // Counts the tree and everything beneath it that a removal would take,
  // into the plan; *removed stays as it is, as nothing goes.
  bool remove_tree(const char* path, std::uint64_t* removed, std::string* err) override;
  bool delete_file(const char* path, std::string* err) override;
  // Asked of the disk as it stands: a spelling the plan puts there is an
  // entry of its own.
  bool names_one_entry(const char* path, const char* other_path) override;
  // A case-only rename, which the run makes without a line of its own:
  // the entry keeps its place, and the disk answers for either spelling.
  bool rename_entry(const char*, const char*, std::string*) override { return true; }
  // A planned directory counts as there; its chain starts at its nearest
  // existing ancestor, as nothing planned has an identity yet.
  bool ancestry(const char* path, std::vector<DirectoryId>* chain, bool* exists, std::string* err) override;
  bool opens_as_source(const char* dir, std::string* err) override { return real_paths_.opens_as_source(dir, err); }

 private:
  FileSystem& real_;
  RootPaths& real_paths_;
  Plan& plan_;
};

}  // namespace mirt
