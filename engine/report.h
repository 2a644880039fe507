#pragma once
// Failures of a run. The run goes on after each one, but it is written to
// standard error with its path and reason and counted, so that a run that
// did not do everything never ends with the status of one that did.

#include <string_view>

namespace mirt {

class Report {
 public:
  void failure(std::string_view message);
  int failures() const { return failures_; }
  // Writes the closing count line when anything failed.
  void summary() const;

 private:
  int failures_ = 0;
};

}  // namespace mirt
