#pragma once
// The engine's one rule for path texts: the separator the platform uses, how
// a directory and a name are joined, and how a path is taken apart again
// into its parent and the name it ends in.
// Narrow texts are UTF-8; the wide forms are Windows' own, so its services
// join and climb per entry without converting.

#include <cstddef>
#include <string>
#include <string_view>

namespace mirt {

// The character between a directory and an entry name, chosen by the build.
extern const char kSeparator;

// A directory and a name with one separator between them, and none added
// after a directory that ends with one already (a drive's root, a directory
// argument written with one). A name joined to an empty directory is the
// name alone.
std::string join_path(std::string_view dir, std::string_view name);
std::wstring join_path(std::wstring_view dir, std::wstring_view name);
// The separators join_path puts between `dir` and a name: 0 or 1.
std::size_t separators_after(std::string_view dir);
bool is_joined(std::string_view path, std::string_view dir, std::string_view name);

// The length of the root that starts `path`: its leading separators ("/",
// "\\server"), or, where the separator is '\', a drive with its separator
// ("C:\", or "C:" alone). 0 for a relative path.
std::size_t root_length(std::string_view path);

// `path` without trailing separators, but a root keeps what it is written
// with ("/", "C:\").
std::string without_trailing_separators(std::string_view path);

// The directory that holds the last name of `path` (trailing separators
// ignored), named as a directory of its own: without a trailing separator,
// but a root as it is written ("/", "C:\", "C:"). "." for a single name,
// which "." itself is; empty for a root, which has nothing above it. Where
// the separator is '\', a share ("\\server\share") is a root.
std::string parent_of(std::string_view path);
std::wstring parent_of(std::wstring_view path);

// The text after the last separator: the name a path ends in, or the whole
// text when it has no separator.
std::string last_name(std::string_view path);
std::wstring last_name(std::wstring_view path);

}  // namespace mirt
