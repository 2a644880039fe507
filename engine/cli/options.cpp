#include "cli/options.h"

#include <string_view>

#include "cli/argument_table.h"
#include "cli/destination.h"
#include "cli/usage.h"
#include "platform/file_system.h"
#include "preview/preview.h"
#include "walk/path_buffer.h"

namespace mirt {

namespace {

// A run needs both paths non-empty (an empty one would mean the current
// drive's root to the walks) and within the path buffers.
std::string check_paths(std::string_view from_dir, std::string_view to_dir) {
  const std::string limit = std::to_string(PathBuffer::kCapacity - 1);
  if (from_dir.empty()) return "from_dir is empty";
  if (to_dir.empty()) return "to_dir is empty";
  if (from_dir.size() >= PathBuffer::kCapacity) return "from_dir is longer than " + limit + " characters";
  if (to_dir.size() >= PathBuffer::kCapacity) return "to_dir is longer than " + limit + " characters";
  return {};
}

Mode mode_of(const ArgumentTable& args) {
  if (args.count() == 3) return Mode::first_backup;
  if (args.slot(3) == "restore") return Mode::restore;
  if (args.slot(3) == kPreviewWord) return Mode::preview;
  return Mode::unknown_word;
}

}  // namespace

ParsedOptions parse_options(int argc, const char* const* argv) {
  ParsedOptions parsed;
  ArgumentTable args;
  const ArgumentTable::Result collected = args.collect(argc, argv);
  if (collected == ArgumentTable::Result::too_long) {
    parsed.refusal = "an argument is longer than " + std::to_string(ArgumentTable::kSlotSize - 1) + " characters";
    return parsed;
  }
  if (collected == ArgumentTable::Result::too_many || (args.count() != 3 && args.count() != 4)) {
    parsed.usage = std::string(kUsageText) + "\n";
    return parsed;
  }
  // Checked as typed: an empty to_dir must be refused, not read as ".".
  parsed.refusal = check_paths(args.slot(1), args.slot(2));
  if (parsed.refused()) return parsed;
  parsed.request.mode = mode_of(args);
  parsed.request.roots.source = directory_argument(args.slot(1));
  parsed.request.roots.destination = without_dot_steps(directory_argument(args.slot(2)));
  return parsed;
}

}  // namespace mirt
