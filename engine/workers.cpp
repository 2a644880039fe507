/*
 * Turns MIRT_WORKERS into a fixed worker count, or into none when the variable does not hold one.
 */
#include "workers.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace mirt {

std::optional<int> fixed_workers() {
  const char* text = std::getenv("MIRT_WORKERS");
  if (!text) return std::nullopt;
  int workers = 0;
  const char* end = text + std::strlen(text);
  const auto [at, failed] = std::from_chars(text, end, workers);
  // Empty text, a trailing rest such as "4x", an overflowing number and anything outside 0 to 64
  // all give none.
  if (failed != std::errc() || at != end || workers < 0 || workers > 64) return std::nullopt;
  return workers;
}

}  // namespace mirt
