/*
 * Holds the walk's clock reading, its test for the versions folder and its two ways to speak, each
 * of which flushes the copier first so that its line follows the copy lines already written.
 */
#include "walk/walk_services.h"

#include <chrono>

#include "platform/console.h"
#include "platform/copier.h"
#include "report.h"
#include "versions/versions_keeper.h"

namespace mirt {

std::int64_t now_for_run() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

bool engines_own(std::string_view dir, std::string_view name, const WalkServices& services) {
  // With no versions keeper nothing is the engine's own, so every entry belongs to the walk.
  return services.versions && services.versions->engines_own(dir, name);
}

void WalkServices::failure(std::string_view message) {
  copier.flush();
  report.failure(message);
}

void WalkServices::note(std::string_view line) {
  copier.flush();
  write_stdout(line);
}

}  // namespace mirt
