#pragma once
// A scratch directory tree for one test, removed afterwards, with the few
// operations the tests build fixtures from.

#include <chrono>
#include <filesystem>
#include <string>

namespace mirt::test {

namespace fs = std::filesystem;

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const fs::path& root() const { return root_; }
  fs::path operator/(const fs::path& relative) const { return root_ / relative; }

 private:
  fs::path root_;
};

// Creates the file and its parents.
void write_file(const fs::path& path, const std::string& content);
// The content of a regular file (through a link, its target's); for
// anything else that exists a text saying it is not a regular file.
std::string read_file(const fs::path& path);
// Sets the last-write time to a calendar moment in local time.
void set_local_time(const fs::path& path, int year, int month, int day, int hour, int minute, int second);
// The path as the engine takes it on its command line: UTF-8, with the
// platform's separators.
std::string arg(const fs::path& path);

}  // namespace mirt::test
