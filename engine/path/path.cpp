/*
 * Character templates serve both the narrow and the wide functions exported at the end. root_of
 * underlies the rest: trimming stops at the root, and parent_of_text uses it to tell when nothing
 * lies above.
 */
#include "path/path.h"

namespace mirt {

namespace {

template <typename Char>
using Text = std::basic_string_view<Char>;

template <typename Char>
Char separator() {
  return static_cast<Char>(kSeparator);
}

bool windows_paths() { return kSeparator == '\\'; }

template <typename Char>
std::size_t separators_after_text(Text<Char> dir) {
  // 0 after an empty directory or one already ending in the separator, so "/" joined with "f"
  // gives "/f".
  return dir.empty() || dir.back() == separator<Char>() ? 0 : 1;
}

template <typename Char>
std::basic_string<Char> joined(Text<Char> dir, Text<Char> name) {
  std::basic_string<Char> path;
  path.reserve(dir.size() + 1 + name.size());
  path.append(dir);
  if (separators_after_text(dir) == 1) path += separator<Char>();
  path.append(name);
  return path;
}

template <typename Char>
std::size_t root_of(Text<Char> path) {
  const Char slash = separator<Char>();
  std::size_t length = 0;
  while (length < path.size() && path[length] == slash) ++length;
  // Only with no leading separators, on Windows: "C:\d" has a root of 3 and "C:d" of 2, while
  // "\\srv" counts just its two separators.
  if (length == 0 && windows_paths() && path.size() >= 2 && path[1] == static_cast<Char>(':'))
    length = path.size() > 2 && path[2] == slash ? 3 : 2;
  return length;
}

template <typename Char>
Text<Char> trimmed(Text<Char> path) {
  // A root is never trimmed, so "/" stays "/" while "a//" becomes "a".
  const std::size_t root = root_of(path);
  while (path.size() > root && path.back() == separator<Char>()) path.remove_suffix(1);
  return path;
}

template <typename Char>
std::basic_string<Char> parent_of_text(Text<Char> path) {
  using String = std::basic_string<Char>;
  const Char slash = separator<Char>();
  path = trimmed(path);
  const std::size_t root = root_of(path);
  if (path.size() == root) return {};
  const std::size_t last = path.find_last_of(slash);
  // No separator past the root: "f" gives "." and "C:d" gives the root as written, "C:".
  if (last == Text<Char>::npos || last < root) return root == 0 ? String(1, Char('.')) : String(path.substr(0, root));
  // "\\server\share" cannot be climbed out of: the server is no directory.
  if (windows_paths() && root == 2 && path[0] == slash && path.find(slash, root) == last) return {};
  // Trimming again drops doubled separators: in "a//b" the last is at 2, and "a/" becomes "a".
  return String(trimmed(path.substr(0, last)));
}

template <typename Char>
std::basic_string<Char> last_name_of(Text<Char> path) {
  const std::size_t last = path.find_last_of(separator<Char>());
  // Trailing separators are kept, so "a/b/" gives an empty name.
  return std::basic_string<Char>(last == Text<Char>::npos ? path : path.substr(last + 1));
}

}  // namespace

std::string join_path(std::string_view dir, std::string_view name) { return joined(dir, name); }
std::wstring join_path(std::wstring_view dir, std::wstring_view name) { return joined(dir, name); }

std::size_t separators_after(std::string_view dir) { return separators_after_text(dir); }

bool is_joined(std::string_view path, std::string_view dir, std::string_view name) {
  const std::size_t between = separators_after(dir);
  // Only the exact text join_path writes passes: "d//f" fails against "d" and "f" on length alone.
  return path.size() == dir.size() + between + name.size() && path.substr(0, dir.size()) == dir &&
         (between == 0 || path[dir.size()] == kSeparator) && path.substr(dir.size() + between) == name;
}

std::size_t root_length(std::string_view path) { return root_of(path); }

std::string without_trailing_separators(std::string_view path) { return std::string(trimmed(path)); }

std::string parent_of(std::string_view path) { return parent_of_text(path); }
std::wstring parent_of(std::wstring_view path) { return parent_of_text(path); }

std::string last_name(std::string_view path) { return last_name_of(path); }
std::wstring last_name(std::wstring_view path) { return last_name_of(path); }

}  // namespace mirt
