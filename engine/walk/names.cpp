#include "walk/names.h"

namespace mirt {

namespace {
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  return true;
}

std::string case_folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = upper_ascii(c);
  return folded;
}

bool is_dot_entry(std::string_view name) { return names_equal(name, ".") || names_equal(name, ".."); }

}  // namespace mirt
