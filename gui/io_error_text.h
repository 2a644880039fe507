#pragma once
// The error box's text for a file that could not be written.

#include <string>

namespace mirtgui {

// The text for the system's error `code` from a file write: 2 "File not
// found", 3 "Invalid filename", 4 "Too many open files", 5 "File access
// denied", 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid
// numeric input", any other "I/O error <code>". A write the system refuses
// for want of space (ERROR_HANDLE_DISK_FULL 39, ERROR_DISK_FULL 112) is
// "Disk full" too, as a write cut short is.
std::string io_error_text(unsigned code);

}  // namespace mirtgui
