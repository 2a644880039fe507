#pragma once
// Starting a process. A start refused for the system's resources at the
// moment, or because the new process died in its own start-up (seen on a
// busy system), has not run anything yet: it is tried again a few times
// before the caller hears of the failure.

#include <windows.h>

namespace mirt::win32 {

bool start_may_pass_later(DWORD error);

inline constexpr int kStartAttempts = 4;
inline constexpr DWORD kStartPauseMs = 200;

// Calls `start`, a CreateProcess call that returns its BOOL, until it
// succeeds, fails for a lasting reason or has been tried kStartAttempts
// times. GetLastError() then tells the last failure.
template <typename Start>
BOOL start_process(Start start) {
  for (int attempt = 1;; ++attempt) {
    if (start()) return TRUE;
    const DWORD error = GetLastError();
    if (attempt == kStartAttempts || !start_may_pass_later(error)) return FALSE;
    Sleep(kStartPauseMs);
    SetLastError(error);
  }
}

}  // namespace mirt::win32
