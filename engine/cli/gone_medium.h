#pragma once
// A run whose backup's or source's medium went away (a stick pulled, a
// share's connection lost) ends at the first failure that met it, in one
// line, rather than failing, one line each, every entry it would still have
// reached. The prune, which reads the source's lack of an entry as a
// removal, is never reached.

#include <string>
#include <string_view>

#include "platform/run_roots.h"

namespace mirt {

// "mirt: the backup's medium went away: PATH: REASON; nothing more was
// copied or removed" (`whose` is "backup's" or "source's"), PATH the entry
// `failure` ("call(PATH): REASON...") names, or `root` where it names none.
std::string gone_line(std::string_view whose, std::string_view failure, std::string_view reason, std::string_view root);

// The line that ends the run when `failure` came of the backup's or the
// source's medium going away; empty for any other failure.
std::string gone_medium_line(std::string_view failure, const RunRoots& roots);

}  // namespace mirt
