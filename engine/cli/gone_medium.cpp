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
  std::string reason;
  if (!may_be_gone(failure, &reason)) return {};
  // Where one stick holds both, the backup is named.
  std::string root_reason;
  const std::string* root = medium_gone(roots.destination, &root_reason) ? &roots.destination
                            : medium_gone(roots.source, &root_reason)    ? &roots.source
                                                                         : nullptr;
  if (!root) return {};
  return gone_line(root == &roots.destination ? "backup's" : "source's", failure, reason.empty() ? root_reason : reason,
                   *root);
}

}  // namespace mirt
