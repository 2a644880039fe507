/*
 * Decides whether a failed process start is worth trying again: resource shortages and internal
 * errors are, every other code is final.
 */
#include "platform/win32/process_start.h"

namespace mirt::win32 {

bool start_may_pass_later(DWORD error) {
  switch (error) {
    case ERROR_INTERNAL_ERROR:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
      return true;
    default:
      return false;
  }
}

}  // namespace mirt::win32
