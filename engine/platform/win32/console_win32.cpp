// Messages go out in the console's output code page, the one xcopy prints in,
// so that the engine's lines and the copier's agree in one log; a process
// without a console writes in the ANSI code page, as a window reads it. The
// C runtime's text-mode streams turn each line feed into CR LF.

#include <windows.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/win32/text.h"

namespace mirt {

namespace {

struct Stream {
  std::FILE* file;
  DWORD handle;        // STD_OUTPUT_HANDLE or STD_ERROR_HANDLE
  bool begun = false;  // its first write has been made
};

Stream out{stdout, STD_OUTPUT_HANDLE};
Stream err{stderr, STD_ERROR_HANDLE};

// A UTF-8 file that starts without a byte-order mark is read in the ANSI code
// page by Windows' own viewers. The mark goes only at the start of an empty
// file: a pipe's reader or an appended log would take it for text.
void begin(Stream& stream) {
  if (stream.begun) return;
  stream.begun = true;
  if (win32::output_code_page() != CP_UTF8) return;
  const HANDLE handle = GetStdHandle(stream.handle);
  LARGE_INTEGER size{};
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) && size.QuadPart == 0)
    std::fputs("\xEF\xBB\xBF", stream.file);
}

void write(std::string_view utf8, Stream& stream) {
  begin(stream);
  const std::string text = win32::to_code_page(win32::widen(utf8), win32::output_code_page());
  std::fwrite(text.data(), 1, text.size(), stream.file);
}

}  // namespace

void write_stdout(std::string_view text) { write(text, out); }

// The runtime buffers standard error too when it is a file: out at once, so
// that a line of it stands where it was written, before a child's lines.
void write_stderr(std::string_view text) {
  std::fflush(stdout);
  write(text, err);
  std::fflush(stderr);
}

// A child started next writes into the same file: the mark must be there first.
void flush_stdout() {
  begin(out);
  std::fflush(stdout);
}

}  // namespace mirt
