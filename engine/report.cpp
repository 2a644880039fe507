#include "report.h"

#include "platform/console.h"

namespace mirt {

void Report::failure(std::string_view message) {
  ++failures_;
  std::string line(message);
  line += '\n';
  write_stderr(line);
}

void Report::copied(std::uint64_t files, std::uint64_t bytes) {
  copied_files_ += files;
  copied_bytes_ += bytes;
}

void Report::failure_summary() const {
  if (failures_ == 0) return;
  write_stderr("mirt: " + std::to_string(failures_) +
               (failures_ == 1 ? " operation failed\n" : " operations failed\n"));
}

void Report::summary() const {
  failure_summary();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
  write_stderr(run_line(copied_files_, copied_bytes_, removed_, failures_, took));
}

std::string run_line(std::uint64_t files, std::uint64_t bytes, std::uint64_t removed, int failures,
                     std::chrono::milliseconds took) {
  const auto tenths = static_cast<std::uint64_t>((took.count() + 50) / 100);
  return "mirt: copied " + std::to_string(files) + " files (" + std::to_string(bytes) + " bytes), removed " +
         std::to_string(removed) + " entries, " + std::to_string(failures) + " failed, in " +
         std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s\n";
}

}  // namespace mirt
