#pragma once
// What a walk works through: the file services it decides with, the copier
// it hands copies to and the report its failures go to.

#include <cstdint>

namespace mirt {

class Copier;
class FileSystem;
class Report;

struct WalkServices {
  FileSystem& fs;
  Copier& copier;
  Report& report;
  // A source directory whose change time is later than this (nanoseconds
  // since 1970) may have changed since the update walk listed it: the prune
  // lists it again before it removes anything of it.
  std::int64_t changes_after;
};

// When a run starting now counts a source directory as changed: earlier than
// the clock by the two seconds a medium may cut a change time to, and by
// more than a kernel's coarse clock lags behind the precise one.
std::int64_t changes_after_now();

}  // namespace mirt
