#pragma once
// Path texts as the window handles them: 8-bit, '\' and ':' as separators.

#include <string>

#include "system_services.h"

namespace mirtgui {

// The text up to and including the last '\' or ':'; "" when there is none.
// Not a parent directory: the window cuts folder texts this way and appends
// to what is left ("C:\a\b" gives "C:\a\", "C:\" gives itself).
std::string up_to_last_separator(const std::string& path);

enum class CreateWithParentsResult {
  kDone,          // the directory exists now, or the text was left alone
  kNotCreated,    // one directory could not be created; the caller goes on
  kCannotCreate,  // the text leads to an empty parent: "Unable to create directory"
};

// Creates `dir` and its missing parents, parents first. A trailing '\' is
// dropped; a text shorter than three characters, an existing directory and
// a text that is its own parent (like "C:\") are left alone, and so is
// every child below them.
//
// The window has always done it this way, and we keep it so that a
// destination typed the way users have always typed it is created the same:
// a relative text whose first component (three characters or more) is
// missing walks up to the empty text and gives kCannotCreate, while a
// missing first component of one or two characters is left alone, so its
// children are not created and the later directory check refuses the run.
CreateWithParentsResult create_with_parents(FileSystem& fs, const std::string& dir);

}  // namespace mirtgui
