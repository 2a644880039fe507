/*
 * Names a run folder by its local start time and reads such a name back into the moment, refusing
 * any layout or date that is off. Expiry is judged from that moment.
 */
#include "versions/run_folder.h"

#include <charconv>
#include <cstdio>

#include "rules/local_time.h"

namespace mirt {

namespace {

constexpr std::size_t kNameLength = 19;  // "YYYY-MM-DD HH-MM-SS"

// The digits of `text` from `at` for `width` characters, or -1.
int number_at(std::string_view text, std::size_t at, std::size_t width) {
  int value = 0;
  const char* first = text.data() + at;
  const auto [end, failed] = std::from_chars(first, first + width, value);
  // The whole width must be digits and no sign is taken, so "1+" or "-5" gives -1, which the range
  // checks refuse.
  return failed == std::errc() && end == first + width && *first != '-' && *first != '+' ? value : -1;
}

}  // namespace

std::string run_folder_name(std::time_t started) {
  const std::tm local = local_time(started).value_or(std::tm{});
  char name[64];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d %02d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return name;
}

std::optional<std::time_t> run_folder_time(std::string_view name) {
  if (name.size() != kNameLength) return std::nullopt;
  for (const std::size_t at : {4, 7, 13, 16})
    if (name[at] != '-') return std::nullopt;
  if (name[10] != ' ') return std::nullopt;
  const int year = number_at(name, 0, 4), month = number_at(name, 5, 2), day = number_at(name, 8, 2);
  const int hour = number_at(name, 11, 2), minute = number_at(name, 14, 2), second = number_at(name, 17, 2);
  // A second of 60 admits a leap second; a day up to 31 in any month is narrowed by mktime below.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 60)
    return std::nullopt;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 lets mktime decide whether summer time was in force then, so a name made in summer reads
  // back as the same moment.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  // mktime moves a 31st of April to May: such a name is no run folder's.
  if (when == static_cast<std::time_t>(-1) || local.tm_mday != day || local.tm_mon != month - 1) return std::nullopt;
  return when;
}

bool run_folder_expired(std::string_view name, std::time_t now, int days) {
  const std::optional<std::time_t> when = run_folder_time(name);
  // More than whole days: with 30 days, a run exactly 30 days old stays and one a second older
  // expires; a run dated after now has a negative age and stays.
  return when && now - *when > static_cast<std::time_t>(days) * 86400;
}

}  // namespace mirt
