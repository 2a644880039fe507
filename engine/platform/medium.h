#pragma once
// Whether a run's root still stands on a medium that answers. A stick
// pulled, a share whose connection is lost or a disk shut down fails every
// later call, so a run that met one such failure has nothing more to do; a
// bad sector fails one file alone, with the same reason, so the reason
// alone decides nothing: the root is asked as well.

#include <string>
#include <string_view>

namespace mirt {

// The system's reason in `failure` ("call(path): reason") when it is one a
// medium gives once it went away, or may give then; empty otherwise.
std::string gone_reason(std::string_view failure);

// True with *reason (the system's) when the medium holding the directory
// `root` no longer answers. Any other outcome, the root missing or refused
// included, is false: that is no medium going away.
bool medium_gone(const std::string& root, std::string* reason);

}  // namespace mirt
