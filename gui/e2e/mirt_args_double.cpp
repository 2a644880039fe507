// A stand-in for mirt.exe in the launcher script's tests: prints each
// argument it received on a line of its own ("arg N: TEXT"), waits
// MIRT_DOUBLE_SLEEP_MS milliseconds if that is set (a run that lasts), and
// exits with status 3, so a test sees what backup.bat passed and logged.
// With MIRT_DOUBLE_RUNS set, it also appends its last argument (the mode)
// to the file that names, so a test can count the runs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::printf("arg %d: %s\n", i, argv[i]);
  std::fflush(stdout);
  if (const char* runs = std::getenv("MIRT_DOUBLE_RUNS"); runs != nullptr && argc > 1) {
    if (std::FILE* f = std::fopen(runs, "a")) {
      std::fprintf(f, "%s\n", argv[argc - 1]);
      std::fclose(f);
    }
  }
  if (const char* ms = std::getenv("MIRT_DOUBLE_SLEEP_MS")) Sleep(static_cast<DWORD>(std::atoi(ms)));
  return 3;
}
