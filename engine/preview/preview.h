#pragma once
// `mirt FROM TO preview`: the restore run, with file services and a copier
// that plan instead of acting, so every decision is the walks' own and
// nothing on disk changes. The run ends it with the summary line.

#include "preview/plan_counts.h"
#include "preview/planning_copier.h"
#include "preview/planning_file_system.h"

namespace mirt {

class FileSystem;
class Report;

extern const char kPreviewWord[];

class Preview {
 public:
  Preview(FileSystem& real, Report& report) : report_(report), fs_(real, counts_), copier_(fs_, counts_, report) {}

  FileSystem& file_system() { return fs_; }
  Copier& copier() { return copier_; }
  // Counts what the destination holds now and writes the summary line.
  void summary();

 private:
  Report& report_;
  PlanCounts counts_;
  PlanningFileSystem fs_;
  PlanningCopier copier_;
};

}  // namespace mirt
