#include <cstdio>

#include "platform/console.h"

namespace mirt {

void write_stdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void write_stderr(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void flush_stdout() { std::fflush(stdout); }

}  // namespace mirt
