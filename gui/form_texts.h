#pragma once
// Fixed texts and names of the front-end, in one place.

namespace mirtgui {

inline constexpr char kFormCaption[] = "Quiet tree copier";
// The window class is named after the form class, as it always was: tools
// that find the window by its class keep working.
inline constexpr char kFormClassName[] = "TForm1";
// The About page: royalty.html, shipped beside the program (we have no web
// site of our own to host it).
inline constexpr char kAboutPage[] = "royalty.html";

}  // namespace mirtgui
