#include "rules/time_rule.h"

#include <algorithm>

#include "rules/local_time.h"

namespace mirt {

namespace {

constexpr std::int64_t kSecond = 1000000000;
// The coarsest step of a medium that keeps fractions at all (exFAT): a time
// whose digits happen to end in more zeros is not taken for a coarser one.
constexpr std::int64_t kCoarsestFineStep = 10000000;

std::int64_t fraction(std::int64_t ns) { return ((ns % kSecond) + kSecond) % kSecond; }

// The largest power of ten, up to the coarsest fine step, that divides the
// time's fraction: the step the time was kept at, as far as its digits show.
std::int64_t shown_step(std::int64_t ns) {
  const std::int64_t part = fraction(ns);
  std::int64_t step = 1;
  while (step < kCoarsestFineStep && part % (step * 10) == 0) step *= 10;
  return step;
}

}  // namespace

std::optional<bool> same_fine_time(std::int64_t source_ns, std::int64_t destination_ns) {
  if (fraction(source_ns) == 0 || fraction(destination_ns) == 0) return std::nullopt;
  const std::int64_t step = std::max(shown_step(source_ns), shown_step(destination_ns));
  const std::int64_t apart = source_ns > destination_ns ? source_ns - destination_ns : destination_ns - source_ns;
  return apart < step;
}

std::optional<DosStep> dos_step(const std::tm& local) {
  const int years = local.tm_year + 1900 - 1980;
  if (years < 0 || years > 127) return std::nullopt;
  return DosStep{static_cast<unsigned>(years << 9 | (local.tm_mon + 1) << 5 | local.tm_mday),
                 static_cast<unsigned>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2)};
}

std::optional<DosStep> local_dos_step(std::int64_t ns) {
  // Whole seconds toward the past, so that a time just before a step's start is in the step before.
  const std::int64_t seconds = ns >= 0 ? ns / kSecond : -((-ns + kSecond - 1) / kSecond);
  const std::optional<std::tm> local = local_time(static_cast<std::time_t>(seconds));
  return local ? dos_step(*local) : std::nullopt;
}

}  // namespace mirt
