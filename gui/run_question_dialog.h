#pragma once
// The question before a run that could lose work: its text, the preview's
// lines of what would be removed and copied in a list that scrolls, Yes and
// No, with No the default and the answer to Esc and the close box. A dialog
// of our own, since a message box cannot scroll a long list. Windows only.

#include <windows.h>

#include <string>
#include <vector>

namespace mirtgui {

// Shows the question, owned by `owner`, and waits for the answer. True for Yes.
bool ask_before_run(HWND owner, const std::string& text, const std::vector<std::string>& lines);

}  // namespace mirtgui
