#pragma once
// The Linux file services with or without their shortcuts: lookups answered
// from a directory's listing and read checks settled by permission bits.
// make_file_system(roots) gives them with; without, every answer is the kernel's
// own, which is what the shortcuts are tested against.

#include <memory>

#include "platform/file_system.h"

namespace mirt {

std::unique_ptr<FileSystem> make_linux_file_system(const RunRoots& roots, bool shortcuts);

}  // namespace mirt
