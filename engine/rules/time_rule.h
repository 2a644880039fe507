#pragma once
// When two last-write times count as one for the same-file test, where both
// trees keep fractions of a second. A save within the same two-second step
// keeps its size often enough (a counter, a date in a form) that the step
// alone would keep a stale backup for good; where either side keeps whole
// seconds or two-second steps (FAT, or a source unpacked from an archive),
// each platform's two-second rule of local time decides instead.

#include <cstdint>
#include <ctime>
#include <optional>

namespace mirt {

// Whether the two times (nanoseconds since 1970) are one, judged at the
// precision both of them show: nothing when either has no fraction of a
// second, and then the two-second rule decides. A medium keeps a time cut or
// rounded to its own step (100 ns on NTFS, 10 ms on exFAT), which the time's
// own digits show, so times that differ by less than the coarser step of the
// two are one; a copy that carries its source's exact time always is.
std::optional<bool> same_fine_time(std::int64_t source_ns, std::int64_t destination_ns);

// A last-write time's two-second step of local time, as DOS writes it.
struct DosStep {
  unsigned date = 0, time = 0;
  bool operator==(const DosStep&) const = default;
};

// The step of the local time `local` (as localtime gives it); nothing outside
// the years 1980 to 2107, which DOS cannot write.
std::optional<DosStep> dos_step(const std::tm& local);

// The step of `ns` (nanoseconds since 1970) in this process's local time.
std::optional<DosStep> local_dos_step(std::int64_t ns);

// The same-file test's rule for two last-write times: at the precision both
// show where both keep fractions of a second, else the same two-second step
// of local time, which `step_of` (nanoseconds to a DosStep) reads as its
// platform reads local time. Nothing where either time has no such step
// (files unpacked with zero times, builds dated 1970): the caller then
// compares as its destination keeps such a time, or such a file would be
// copied on every run.
template <typename StepOf>
std::optional<bool> same_time_by_rule(std::int64_t source_ns, std::int64_t destination_ns, StepOf step_of) {
  if (const std::optional<bool> fine = same_fine_time(source_ns, destination_ns)) return fine;
  const std::optional<DosStep> source = step_of(source_ns), destination = step_of(destination_ns);
  if (source && destination) return *source == *destination;
  return std::nullopt;
}

}  // namespace mirt
