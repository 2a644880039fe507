#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "report.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = mirt::command_line_arguments(argc, argv);
  std::vector<const char*> texts;
  for (const std::string& arg : args) texts.push_back(arg.c_str());

  mirt::Report report;
  const int status = mirt::run(static_cast<int>(texts.size()), texts.data(), report);
  mirt::flush_stdout();
  return status;
}
