/*
 * Converts a time_t to local calendar time through each platform's reentrant call, giving nothing
 * when it fails.
 */
#include "rules/local_time.h"

namespace mirt {

std::optional<std::tm> local_time(std::time_t when) {
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &when) != 0) return std::nullopt;
#else
  if (!localtime_r(&when, &local)) return std::nullopt;
#endif
  return local;
}

}  // namespace mirt
