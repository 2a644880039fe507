#include "walk/source_changes.h"

#include <string>

#include "report.h"
#include "walk/update_walk.h"

namespace mirt {

namespace {

// Enough for a save or a rename in progress to end; a directory still
// changing after that is one the user is working in.
constexpr int kMostListings = 3;

// Whether a change time may be of a change after the run began. A kernel
// stamps changes by a clock that lags the precise one by a tick or two, and
// a medium that keeps whole or two-second times cuts a change time back by
// up to two seconds: a time that shows no fraction of a second is such a one.
bool after_start(std::int64_t change_time, std::int64_t run_started) {
  constexpr std::int64_t kSecond = 1000000000;
  const std::int64_t lag = change_time % kSecond == 0 ? 2 * kSecond : kSecond / 20;
  return change_time > run_started - lag;
}

}  // namespace

SourceChanges::SourceChanges(HeldDirectory& dir, SourceCheck& check, PathBuffer& source, PathBuffer& destination,
                             WalkServices& services)
    : dir_(dir),
      check_(check),
      source_(source),
      destination_(destination),
      services_(services),
      source_length_(source.size()),
      destination_length_(destination.size()) {}

SourceChanges::Settled SourceChanges::settle() {
  if (given_up_) return Settled::keeps_changing;
  const std::optional<std::int64_t> now = dir_.change_time();
  // A system that cannot say is taken at its listing, as it always was.
  if (!now) return Settled::unchanged;
  const bool first = !asked_;
  asked_ = true;
  if (seen_ == now || (first && !after_start(*now, services_.run_started))) {
    seen_ = now;
    return Settled::unchanged;
  }
  if (!check_.in_place()) return Settled::keeps_changing;
  if (listings_ == kMostListings) {
    given_up_ = true;
    services_.failure(std::string(source_.view().substr(0, source_length_)) +
                      " changed during the run; run the backup again (nothing more removed from " +
                      std::string(destination_.view().substr(0, destination_length_)) + ")");
    return Settled::keeps_changing;
  }
  seen_ = now;
  list_again();
  return Settled::listed_again;
}

void SourceChanges::finish() {
  if (!removed_ || given_up_) return;
  // Whatever came in since its last listing; nothing is removed any more.
  while (settle() == Settled::listed_again) {
  }
}

void SourceChanges::list_again() {
  ++listings_;
  const std::string source_entry(source_.view()), destination_entry(destination_.view());
  source_.cut(source_length_);
  destination_.cut(destination_length_);
  refresh_directory(dir_, source_, destination_, services_);
  source_.assign(source_entry);
  destination_.assign(destination_entry);
}

}  // namespace mirt
