#pragma once
// One engine run: read the command line, refuse what cannot be run safely,
// create the destination path, carry out the chosen mode and return the
// process status: 0 when every operation succeeded, 1 when some failed, an
// empty source was refused over a backup that holds entries or another run
// was at work in the destination, -1 for a usage or argument error (nothing
// copied or removed then).

#include <functional>
#include <memory>

#include "platform/file_system.h"

namespace mirt {

class Report;

// What the user chose beside the command line.
struct RunSettings {
  // Days the versions folder keeps what a run removes; 0 keeps nothing.
  int kept_days = 0;
};

// The file services for a run's roots: the platform's, or a test's variant.
using FileSystemMaker = std::function<std::unique_ptr<FileSystem>(const RunRoots&)>;

int run(int argc, const char* const* argv, const RunSettings& settings, Report& report,
        const FileSystemMaker& make_files = make_file_system);

}  // namespace mirt
