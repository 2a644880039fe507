#pragma once
// The engine's two output streams. Paths are UTF-8 inside the engine; the
// platform writes them in the encoding its consoles and logs expect.

#include <string_view>

namespace mirt {

void write_stdout(std::string_view text);
// Standard output is flushed first so that a log holding both streams keeps
// the order in which lines were produced.
void write_stderr(std::string_view text);
void flush_stdout();

}  // namespace mirt
