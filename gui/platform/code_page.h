#pragma once
// Whether a text survives the trip through the hidden console's code page,
// the one backup.bat's FOR /F reads its variables in. Windows only.

#include <string>

namespace mirtgui {

// True when `text`, in code page `ansi_cp`, comes back unchanged through
// code page `console_cp`: no character replaced or approximated on the way.
bool round_trips_through(const std::string& text, unsigned ansi_cp, unsigned console_cp);

}  // namespace mirtgui
