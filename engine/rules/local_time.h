#pragma once
// The user's local time of a moment, as the C runtime of each system reads
// it: for the two-second step of FAT times and the names of run folders.

#include <ctime>
#include <optional>

namespace mirt {

// Nothing where the runtime cannot say it (a time far outside its range).
std::optional<std::tm> local_time(std::time_t when);

}  // namespace mirt
