#pragma once
// Fixed texts and names of the front-end, in one place.

namespace mirtgui {

inline constexpr char kFormCaption[] = "Quiet tree copier";
// The window class keeps the framework's name for the form class.
inline constexpr char kFormClassName[] = "TForm1";
// The About page: a page named royalty.html on "the maker's web site". The
// host is a neutral placeholder of our own (the .example domain is reserved
// and resolves nowhere).
inline constexpr char kAboutAddress[] = "https://quiet-tree-copier.example/royalty.html";
// Looked for in the current directory by View Log.
inline constexpr char kLogFileName[] = "__output.txt";

}  // namespace mirtgui
