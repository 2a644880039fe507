#pragma once
// When two last-write times count as one for the same-file test, where both
// trees keep fractions of a second. A save within the same two-second step
// keeps its size often enough (a counter, a date in a form) that the step
// alone would keep a stale backup for good; where either side keeps whole
// seconds or two-second steps (FAT, or a source unpacked from an archive),
// each platform's two-second rule of local time decides instead.

#include <cstdint>
#include <optional>

namespace mirt {

// Whether the two times (nanoseconds since 1970) are one, judged at the
// precision both of them show: nothing when either has no fraction of a
// second, and then the two-second rule decides. A medium keeps a time cut or
// rounded to its own step (100 ns on NTFS, 10 ms on exFAT), which the time's
// own digits show, so times that differ by less than the coarser step of the
// two are one; a copy that carries its source's exact time always is.
std::optional<bool> same_fine_time(std::int64_t source_ns, std::int64_t destination_ns);

}  // namespace mirt
