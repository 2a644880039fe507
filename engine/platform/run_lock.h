#pragma once
// Two runs at once into one backup undo each other's work: one removes the
// other's temporary files, the other's renames then fail. A run therefore
// holds its destination for as long as it goes on, and marks every directory
// above it, so that a second run into the same directory, into one inside
// it or into one around it is kept out; runs into sibling directories are
// not. The hold lives in the system, not in either tree: it leaves nothing a
// mirror would copy or remove, and it goes with the process however the
// process ends, so a killed run never blocks the next.

#include <cstdint>
#include <memory>
#include <string>

namespace mirt {

// Lets go of the destination when destroyed.
class RunLock {
 public:
  virtual ~RunLock() = default;
};

struct RunLockOutcome {
  // Held for the run; null when refused or when the destination cannot be locked.
  std::unique_ptr<RunLock> held;
  // Another run holds the destination, or a directory inside or around it.
  bool taken = false;
  // That run's process id; 0 when it could not be told.
  std::uint64_t other_process = 0;
  // Why the destination could not be locked ("call(path): reason"), when
  // neither held nor taken: a medium that cannot lock must not stop a run,
  // which then goes on unguarded.
  std::string unlocked;

  static RunLockOutcome taken_by(std::uint64_t process) {
    RunLockOutcome outcome;
    outcome.taken = true;
    outcome.other_process = process;
    return outcome;
  }
};

// Locks the destination `to_dir`, an existing directory, for this run. A
// directory above it that cannot be marked (one the run may not read, one on
// a medium that cannot lock) is passed over: only nesting across it goes
// unseen.
RunLockOutcome lock_run(const std::string& to_dir);

}  // namespace mirt
