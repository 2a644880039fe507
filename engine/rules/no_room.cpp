/*
 * Words byte counts for people and builds the failure line of a copy that does not fit.
 */
#include "rules/no_room.h"

#include <cstdio>

namespace mirt {

std::string size_in_words(std::uint64_t bytes) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double amount = static_cast<double>(bytes);
  int unit = 0;
  // Divides by 1024 until the amount is below it, stopping at TiB, so 5000 TiB stays in TiB.
  while (amount >= 1024 && unit < 4) {
    amount /= 1024;
    ++unit;
  }
  char text[32];
  // %.1f rounds: one byte short of 4 GiB prints as 4.0 GiB.
  std::snprintf(text, sizeof text, "%.1f %s", amount, kUnits[unit]);
  return text;
}

std::string no_room_error(const std::string& path, std::uint64_t needed, std::optional<std::uint64_t> left) {
  std::string said = "copy(" + path + "): no room on the backup's medium: needs " + size_in_words(needed);
  return said + (left ? ", " + size_in_words(*left) + " left" : "; the medium does not say how much it has left");
}

}  // namespace mirt
