#pragma once
// Whether a text survives the trip through the code page of the script's
// console, the one backup.bat's FOR /F reads its variables in (the script
// switches to UTF-8 only for the engine's run, after that). Windows only.

#include <string>

namespace mirtgui {

// True when `text`, in code page `ansi_cp`, comes back unchanged through
// code page `console_cp`: no character replaced or approximated on the way.
bool round_trips_through(const std::string& text, unsigned ansi_cp, unsigned console_cp);

}  // namespace mirtgui
