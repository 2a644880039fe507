#pragma once
// What a run asks of the two paths it was given before it makes its services
// for them: whether the source opens, where each path lies, and making the
// destination with its missing parents. Nothing here is guarded: the roots
// and the directories above them are the user's to name, links, junctions
// and drive letters included.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace mirt {

// What a directory is, whatever path names it: device and inode, or volume
// serial number and file ID.
struct DirectoryId {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const DirectoryId&, const DirectoryId&) = default;
};

class RootPaths {
 public:
  virtual ~RootPaths() = default;

  // Whether `dir` opens as a source directory is held (FileSystem::hold);
  // false with *err in the words the hold would use.
  virtual bool opens_as_source(const char* dir, std::string* err) = 0;

  // As FileSystem::lookup and FileSystem::make_directory.
  virtual EntryKind lookup(const char* path, std::string* err) = 0;
  virtual bool make_directory(const char* path, std::string* err) = 0;

  // The identities of the directory `path` names and of every directory above
  // it up to its file system's root, nearest first, so that nesting is judged
  // by what the directories are, not by their names: a bind mount, a junction
  // or a drive letter for a folder is a second name for the same directory.
  // A path that does not exist yet starts at its nearest existing ancestor,
  // with *exists false. False with *err when the chain cannot be told.
  virtual bool ancestry(const char* path, std::vector<DirectoryId>* chain, bool* exists, std::string* err) = 0;
};

std::unique_ptr<RootPaths> make_root_paths();

}  // namespace mirt
