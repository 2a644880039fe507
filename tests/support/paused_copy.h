#pragma once
// The Windows engine held at its first copy: with MIRT_XCOPY_PAUSE naming a
// marker, the xcopy double makes the marker and waits until it is gone, so a
// test can act while the engine waits, as a user would mid-run.

#include <windows.h>

#include <atomic>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/mirror_fixture.h"

namespace mirt::test {

// Runs the engine on `args`; once its first copy waits, runs `act`, then
// lets that copy and every later one go at once. *paused says whether the
// run reached a copy at all.
template <typename Act>
ProcessResult mirt_paused_at_first_copy(const std::vector<std::string>& args, const fs::path& marker, Act act,
                                        bool* paused) {
  SetEnvironmentVariableW(L"MIRT_XCOPY_PAUSE", marker.c_str());
  ProcessResult result;
  std::atomic<bool> ended = false;
  std::thread run([&] {
    result = mirt(args);
    ended = true;
  });
  for (int waited = 0; waited < 600 && !ended && !fs::exists(marker); ++waited) Sleep(100);
  *paused = fs::exists(marker);
  if (*paused) act();
  while (!ended) {
    std::error_code ignored;
    fs::remove(marker, ignored);
    Sleep(20);
  }
  run.join();
  SetEnvironmentVariableW(L"MIRT_XCOPY_PAUSE", nullptr);
  return result;
}

}  // namespace mirt::test
