/*
 * Builds and recognises the engine's temporary names: a prefix, a process id, a dash, an optional
 * probe word, a counter, an accent allowed only after the probe word, and a suffix. Recognition
 * consumes these parts in order and must be left with exactly the suffix.
 */
#include "rules/temporary_name.h"

namespace mirt {

namespace {

constexpr std::string_view kPrefix = ".mirt-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::string_view kProbe = "probe";
constexpr std::string_view kAccent = "\xC3\xA9";  // e acute, in UTF-8

// Consumes a run of decimal digits; false when there is none.
bool digits(std::string_view* text) {
  std::size_t n = 0;
  while (n < text->size() && (*text)[n] >= '0' && (*text)[n] <= '9') ++n;
  text->remove_prefix(n);
  return n > 0;
}

bool consume(std::string_view* text, std::string_view part) {
  // substr clips at the text's end, so a text shorter than the part simply fails to match.
  if (text->substr(0, part.size()) != part) return false;
  text->remove_prefix(part.size());
  return true;
}

}  // namespace

std::string temporary_name(unsigned long pid, unsigned long n) {
  return std::string(kPrefix) + std::to_string(pid) + "-" + std::to_string(n) + std::string(kSuffix);
}

std::string probe_name(unsigned long pid, unsigned long n, bool with_accent) {
  return std::string(kPrefix) + std::to_string(pid) + "-" + std::string(kProbe) + std::to_string(n) +
         std::string(with_accent ? kAccent : "") + std::string(kSuffix);
}

bool is_temporary_name(std::string_view name) {
  if (!consume(&name, kPrefix) || !digits(&name) || !consume(&name, "-")) return false;
  const bool probe = consume(&name, kProbe);
  if (!digits(&name)) return false;
  // The accent is taken only after the probe word, so in a copy's name it leaves the suffix
  // unmatched.
  if (probe) consume(&name, kAccent);
  return name == kSuffix;
}

}  // namespace mirt
