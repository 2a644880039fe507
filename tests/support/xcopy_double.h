#pragma once
// The Windows tests' stand-in for the system's xcopy (tests/windows): ctest
// puts it in the system directory as xcopy.exe once, before the tests (a
// program started by hand does so itself), and a test reads back what each
// copy was asked.

#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace mirt::test {

// The system directory's xcopy.exe, which the engine runs.
std::wstring system_xcopy();
// Puts the double there (again).
void install_xcopy_double();

// A path the build recorded, as this Windows process must name it.
std::string windows_path(std::string path);

using Args = std::vector<std::string>;

// The arguments of each copy operation as xcopy must receive them.
Args directory_copy(const fs::path& from, const fs::path& to);
Args file_copy(const fs::path& from, const fs::path& into);
Args first_backup(const fs::path& from, const fs::path& to);

// Collects the double's runs while it lives: one list of arguments per run,
// in the order the engine started them.
class XcopyLog {
 public:
  explicit XcopyLog(const TempTree& tree);
  ~XcopyLog();
  XcopyLog(const XcopyLog&) = delete;
  XcopyLog& operator=(const XcopyLog&) = delete;

  std::vector<std::vector<std::string>> runs() const;
  // Each run's command line as the double was given it, unsplit.
  std::vector<std::wstring> raw_lines() const;

 private:
  fs::path file_;
};

}  // namespace mirt::test
