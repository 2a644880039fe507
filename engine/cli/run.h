#pragma once
// One engine run: collect the arguments, refuse what cannot be run safely,
// create the destination path, carry out the chosen mode and return the
// process status: 0 when every operation succeeded, 1 when some failed or
// an empty source was refused over a backup that holds entries, -1 for a
// usage or argument error (nothing copied or removed then).

namespace mirt {

class Copier;
class FileSystem;
class Report;

int run(int argc, const char* const* argv, FileSystem& fs, Copier& copier, Report& report);

}  // namespace mirt
