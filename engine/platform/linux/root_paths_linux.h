#pragma once
// The unguarded path calls of the Linux services, shared by the checks a
// run makes of its roots and by the file services the walks use.

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/root_paths.h"

namespace mirt {

// Opens `name` below the directory `dir` (a path of its own for AT_FDCWD)
// as a source directory is held; -1 with *err naming `path`.
int open_source_directory(int dir, const char* name, const std::string& path, std::string* err);

class LinuxRootPaths : public RootPaths {
 public:
  bool opens_as_source(const char* dir, std::string* err) override;
  EntryKind lookup(const char* path, std::string* err) override;
  bool make_directory(const char* path, std::string* err) override;
  bool ancestry(const char* path, std::vector<DirectoryId>* chain, bool* exists, std::string* err) override;
};

// "there, of this kind" for one lstat result.
EntryKind lookup_result(int found, const struct stat& st, const std::string& path, std::string* err);

}  // namespace mirt
