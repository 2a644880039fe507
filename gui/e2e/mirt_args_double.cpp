// A stand-in for mirt.exe in the launcher script's tests: prints each
// argument it received on a line of its own ("arg N: TEXT"), waits
// MIRT_DOUBLE_SLEEP_MS milliseconds if that is set (a run that lasts), and
// exits with status 3, so a test sees what backup.bat passed and logged.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::printf("arg %d: %s\n", i, argv[i]);
  std::fflush(stdout);
  if (const char* ms = std::getenv("MIRT_DOUBLE_SLEEP_MS")) Sleep(static_cast<DWORD>(std::atoi(ms)));
  return 3;
}
