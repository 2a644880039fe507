/*
 * Judges names byte by byte against the characters Windows refuses, and for the ASCII-only kind
 * against every byte from 0x80 up, and words what a medium lacks for the note.
 */
#include "rules/medium_limits.h"

namespace mirt {

namespace {

constexpr std::string_view kWindowsRefuses = "\\:*?\"<>|";

bool refused_by_windows(unsigned char c) {
  // Control bytes below 0x20, tab among them, are refused as well as the listed characters.
  return c < 0x20 || kWindowsRefuses.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool MediumLimits::could_hold(std::string_view name, bool is_link) const {
  // A link is refused for its kind before its name is looked at.
  if (is_link && !links) return false;
  if (names == Names::any) return true;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (refused_by_windows(byte) || (names == Names::windows_ascii && byte >= 0x80)) return false;
  }
  return true;
}

std::string MediumLimits::lacks() const {
  std::string said = links ? "" : "no links";
  if (names != Names::any) {
    said += std::string(said.empty() ? "" : " and ") + "no names with any of " + std::string(kWindowsRefuses) +
            (names == Names::windows_ascii ? " or beyond ASCII" : "");
  }
  return said;
}

}  // namespace mirt
