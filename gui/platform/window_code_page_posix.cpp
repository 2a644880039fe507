#include "platform/window_code_page.h"

namespace mirtgui {

std::string from_utf8(std::string_view utf8) { return std::string(utf8); }

}  // namespace mirtgui
