// A stand-in for mirt.exe in the window's tests.
// - `mirt FROM TO preview` prints MIRT_DOUBLE_PREVIEW, or a summary of a run
//   that would do nothing, as its last line and exits with 0.
// - Any other run prints each argument it received on a line of its own
//   ("arg N: TEXT"), then MIRT_DOUBLE_COPIES lines "SRC -> DST", one every
//   MIRT_DOUBLE_STEP_MS milliseconds, waits MIRT_DOUBLE_SLEEP_MS
//   milliseconds if that is set (a run that lasts), and exits with status 3,
//   so a test sees what backup.bat passed and logged.
// With MIRT_DOUBLE_RUNS set, every run appends its last argument (the mode)
// to the file that names, so a test can count the runs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int number(const char* variable) {
  const char* text = std::getenv(variable);
  return text != nullptr ? std::atoi(text) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* runs = std::getenv("MIRT_DOUBLE_RUNS"); runs != nullptr && argc > 1) {
    if (std::FILE* f = std::fopen(runs, "a")) {
      std::fprintf(f, "%s\n", argv[argc - 1]);
      std::fclose(f);
    }
  }
  if (argc == 4 && std::strcmp(argv[3], "preview") == 0) {
    const char* summary = std::getenv("MIRT_DOUBLE_PREVIEW");
    std::printf("%s\n", summary != nullptr ? summary
                                           : "preview: copy 0 files (0 bytes), remove 0 of 0 "
                                             "entries, overwrite 0 newer files");
    return 0;
  }
  for (int i = 1; i < argc; ++i) std::printf("arg %d: %s\n", i, argv[i]);
  std::fflush(stdout);
  for (int i = 1; i <= number("MIRT_DOUBLE_COPIES"); ++i) {
    Sleep(static_cast<DWORD>(number("MIRT_DOUBLE_STEP_MS")));
    std::printf("Z:\\src\\file%d.txt -> Z:\\dst\\file%d.txt\n1 File(s) copied\n", i, i);
    std::fflush(stdout);
  }
  Sleep(static_cast<DWORD>(number("MIRT_DOUBLE_SLEEP_MS")));
  return 3;
}
