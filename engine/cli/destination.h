#pragma once

#include <string>
#include <string_view>

namespace mirt {

class RootPaths;

// The path with its "." and ".." steps taken as the text reads, as Windows
// reads them: "stray\..\d" is "d". The run uses this form, so the directory
// it creates is the one it works in, and no prefix that the path climbs
// back out of is made. A ".." above a relative start is kept; one above a
// root goes. A root alone stays as written ("C:\", "/").
std::string without_dot_steps(std::string_view path);

// Creates the destination path and its missing parents: every prefix that
// ends before a separator, then the whole text. The attempts' results are not
// looked at, so a drive name or an existing directory costs nothing; only
// when the destination is not a directory afterwards is the cause returned,
// as "call(path): reason" for the first directory that could not be made.
std::string create_destination(std::string_view to_dir, RootPaths& paths);

}  // namespace mirt
