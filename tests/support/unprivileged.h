#pragma once
// Runs as an ordinary user for the tests that need access refused: the
// tests run as root, which reads and deletes regardless of permissions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_tree.h"

namespace mirt::test {

constexpr uid_t kNobody = 65534;

// Gives a whole fixture to the unprivileged user; a test then takes back what it locks.
inline void hand_over(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << entry.path();
  if (chown(root.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << root;
}

inline ProcessResult mirt_as_nobody(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", engine_program()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv);
}

}  // namespace mirt::test
