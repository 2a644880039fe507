#pragma once
// What the medium an entry lies on can never hold, learnt without writing
// to it, as a source must never be written to: the file system type its
// mount has in /proc/self/mountinfo, and for a FUSE mount that names no
// driver (exfat-fuse and ntfs-3g show "fuseblk" or "fuse"), the boot sector
// of the device or image it was mounted from. Kernel and FUSE drivers of
// FAT and exFAT keep no links, modes or owners; ntfs-3g keeps modes and
// owners only with its "permissions" option (which shows as
// "default_permissions", as its uid= option does too). Any other medium,
// or one that cannot be told, is taken to keep everything.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "rules/medium_limits.h"

namespace mirt {

// For the mount of the device `dev` (a stat's st_dev), learnt once per
// device in the process: asked of an open entry on it, or of a path on it.
// Only a file system whose type could be a stick's is looked up in the
// mount table.
MediumLimits limits_of_device(dev_t dev, int fd);
MediumLimits limits_of_device(dev_t dev, const char* path);

// The source's status `source`, with the mode and owner of `have`, the
// destination's entry, where the source's medium `from` keeps none of its
// own: a stick shows the same pretend ones for every entry (0777 on exFAT).
struct stat with_own_metadata(const struct stat& source, const struct stat& have, const MediumLimits& from);

// For a mount of this type, source and super options, as mountinfo gives them.
MediumLimits limits_of_mount(std::string_view fstype, const std::string& source, std::string_view options);

}  // namespace mirt
