#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "report.h"
#include "versions/kept_days.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = mirt::command_line_arguments(argc, argv);
  std::vector<const char*> texts;
  for (const std::string& arg : args) texts.push_back(arg.c_str());

  std::string why;
  const std::optional<int> days = mirt::kept_days(std::getenv("MIRT_KEEP_DAYS"), &why);
  if (!days) {
    mirt::write_stderr("mirt: " + why + "; nothing was copied or removed\n");
    return -1;
  }
  mirt::Report report;
  const int status = mirt::run(static_cast<int>(texts.size()), texts.data(), mirt::RunSettings{*days}, report);
  mirt::flush_stdout();
  return status;
}
