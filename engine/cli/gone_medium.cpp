#include "cli/gone_medium.h"

#include "platform/medium.h"

namespace mirt {

std::string gone_line(std::string_view whose, std::string_view failure, std::string_view reason,
                      std::string_view root) {
  std::string_view path = root;
  const std::size_t open = failure.find('(');
  const std::size_t close = failure.find("): " + std::string(reason));
  if (open != std::string_view::npos && close != std::string_view::npos && open < close)
    path = failure.substr(open + 1, close - open - 1);
  return "mirt: the " + std::string(whose) + " medium went away: " + std::string(path) + ": " + std::string(reason) +
         "; nothing more was copied or removed\n";
}

std::string gone_medium_line(std::string_view failure, const RunRoots& roots) {
  const std::string reason = gone_reason(failure);
  if (reason.empty()) return {};
  // The backup first: where both went, its loss is the one the user must act on.
  std::string root_reason;
  if (medium_gone(roots.destination, &root_reason)) return gone_line("backup's", failure, reason, roots.destination);
  if (medium_gone(roots.source, &root_reason)) return gone_line("source's", failure, reason, roots.source);
  return {};
}

}  // namespace mirt
