/*
 * Converts a log that starts with the UTF-8 mark to the window's code page; a log without the mark
 * passes through unchanged.
 */
#include "log_text.h"

#include "platform/window_code_page.h"

namespace mirtgui {

std::string log_in_window_code_page(std::string_view log) {
  if (!log.starts_with(kUtf8Mark)) return std::string(log);
  return from_utf8(log.substr(kUtf8Mark.size()));
}

}  // namespace mirtgui
