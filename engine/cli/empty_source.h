#pragma once

#include <string>

namespace mirt {

class FileSystem;
class HeldDirectory;

// A source that lists nothing is most often one that is not there: a stick
// not mounted leaves an empty mount point, a network folder an empty
// placeholder. Mirrored, it would empty the backup. When the source holds no
// entries and to_dir holds some, the refusal's text; empty when the run may
// go on (the source holds entries, or to_dir is missing or empty too).
// Read only: nothing is created or changed. A listing that fails refuses
// nothing here; the walks report it.
std::string empty_source_refusal(HeldDirectory& source_root, const std::string& from_dir,
                                 const std::string& to_dir, FileSystem& fs);

}  // namespace mirt
