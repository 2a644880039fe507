/*
 * Turns the kept-days text into days, refusing instead of guessing.
 */
#include "versions/kept_days.h"

#include <charconv>
#include <cstring>

namespace mirt {

std::optional<int> kept_days(const char* text, std::string* why) {
  if (!text || !*text) return kDefaultKeptDays;
  int days = 0;
  const char* end = text + std::strlen(text);
  const auto [at, failed] = std::from_chars(text, end, days);
  // from_chars refuses "+5" and " 5", at == end refuses a tail such as "5d", and a value too large
  // for int fails.
  if (failed == std::errc() && at == end && days >= 0 && days <= kMostKeptDays) return days;
  *why = "MIRT_KEEP_DAYS must be a whole number of days from 0 (keep nothing) to " + std::to_string(kMostKeptDays) +
         ", not \"" + text + "\"";
  return std::nullopt;
}

}  // namespace mirt
