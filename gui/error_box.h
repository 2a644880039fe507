#pragma once
// The standard error box: its caption is the program
// file's name without extension, first letter as is and the rest in lower
// case; its text is the error message with a full stop added.

#include <string>

namespace mirtgui {

// "Z:\\x\\mirtGUI.exe" -> "Mirtgui". ASCII letters only are lowered: the
// program names we ship have no others.
std::string error_box_caption(const std::string& program_path);

// The message as the box shows it: a full stop is added unless the text is
// empty or already ends in a character at or below '.' in the code page
// (so "Disk full." keeps its single stop).
std::string error_box_text(const std::string& message);

}  // namespace mirtgui
