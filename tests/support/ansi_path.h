#pragma once
// Paths written as 8-bit texts in the ANSI code page, as the window and the
// driver that works it hold them (edit boxes, settings, their command
// lines). A std::filesystem path made straight from such a text reads its
// bytes in another encoding, so every such text goes through here before the
// support library's file helpers take it. Windows only.

#include <filesystem>
#include <string>

namespace mirt::test {

std::filesystem::path ansi_path(const std::string& text);

}  // namespace mirt::test
