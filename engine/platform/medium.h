#pragma once
// Whether a run's root still stands on a medium that answers. A stick
// pulled, a share whose connection is lost or a disk shut down fails every
// later call, so a run that met one such failure has nothing more to do; a
// bad sector fails one file alone, with the same reason, so the reason
// alone decides nothing: the root is asked as well.

#include <string>
#include <string_view>

namespace mirt {

// Whether `failure` ("call(path): reason") may have come of a medium gone
// away: its reason is one a medium gives then, or may give, and *reason
// gets it; or it is a copy program's own, which names no system reason
// (*reason left empty).
bool may_be_gone(std::string_view failure, std::string* reason);

// True with *reason (the system's) when the medium holding the directory
// `root` no longer answers. Any other outcome, the root missing or refused
// included, is false: that is no medium going away.
bool medium_gone(const std::string& root, std::string* reason);

}  // namespace mirt
