#pragma once

#include <string>

namespace mirt {

class FileSystem;
class HeldDirectory;
class Report;
class VolumeFolders;

// A source that lists nothing is most often one that is not there: a stick
// not mounted leaves an empty mount point, a network folder an empty
// placeholder. Mirrored, it would empty the backup. When the source holds no
// entries and to_dir holds some, the refusal's text; empty when the run may
// go on (the source holds entries, or to_dir is missing or empty too).
// A volume's own folders at either root are no entries: a stick that holds
// only its System Volume Information is as empty as one not plugged in, and
// a fresh stick that holds only its own is an empty backup. Such a folder
// whose volume's root cannot be told counts as none either, and that is a
// failure of the run. Read only: nothing is created or changed. A listing
// that fails refuses nothing; one of the source is a failure of the run,
// reported to `report` (the walks list it again), one of to_dir is left to
// the prune walk.
std::string empty_source_refusal(HeldDirectory& source_root, const std::string& from_dir, const std::string& to_dir,
                                 FileSystem& fs, VolumeFolders& volumes, Report& report);

}  // namespace mirt
