#pragma once

#include <string>

namespace mirt {

// The two trees of one run, as the walks name them. The services made for a
// run are given these at construction: what they guard, what they treat as
// the backup and what they refuse to walk twice all follow from them.
struct RunRoots {
  std::string source;
  std::string destination;
};

}  // namespace mirt
