#pragma once
// The standard error box: its caption is the program
// file's name without extension, first letter as is and the rest in lower
// case; its text is the error message with a full stop added.

#include <string>

namespace mirtgui {

// "Z:\\x\\mirtGUI.exe" -> "Mirtgui". ASCII letters only are lowered: the
// framework's lowering follows the ANSI code page, which the names we ship
// do not need.
std::string error_box_caption(const std::string& program_path);

// The message as the box shows it: a full stop is added unless the text is
// empty or already ends in a character at or below '.' in the code page
// (the framework's rule, so "Disk full." keeps its single stop).
std::string error_box_text(const std::string& message);

}  // namespace mirtgui

namespace mirtgui {

// The framework's text for a file input/output error of the system's error
// `code` (its EInOutError messages): 2 "File not found", 3 "Invalid
// filename", 4 "Too many open files", 5 "File access denied", 100 "Read
// beyond end of file", 101 "Disk full", 106 "Invalid numeric input", any
// other "I/O error <code>".
std::string framework_io_error_text(unsigned code);

}  // namespace mirtgui
