// Differential fuzzing of the fixed-size argument table and path buffer
// against plain string models: any difference, and any out-of-bounds access
// the sanitizers see, is a crash.
//
// Input: arguments separated by NUL bytes. The first byte also chooses a
// sequence of path-buffer pushes and cuts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/argument_table.h"
#include "path/path.h"
#include "walk/path_buffer.h"

namespace {

using mirt::ArgumentTable;
using mirt::PathBuffer;

struct Model {
  ArgumentTable::Result result = ArgumentTable::Result::ok;
  std::vector<std::string> slots;
};

Model collect_model(const std::vector<std::string>& args) {
  Model m;
  std::optional<std::string> group;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (m.slots.size() == ArgumentTable::kSlots) return {ArgumentTable::Result::too_many, {}};
    std::string text;
    if (group) {
      text = *group + args[i];
    } else if (i > 0 && !args[i].empty() && args[i][0] == '"') {
      text = args[i].substr(1);
    } else {
      text = args[i];
    }
    if (text.size() >= ArgumentTable::kSlotSize) return {ArgumentTable::Result::too_long, {}};
    if (group) {
      group = text;
      if (!text.empty() && text.back() == '"') {
        text.pop_back();
        m.slots.push_back(text);
        group.reset();
      }
    } else if (i > 0 && !args[i].empty() && args[i][0] == '"') {
      group = text;
    } else {
      m.slots.push_back(text);
    }
  }
  return m;
}

void check(bool ok) {
  if (!ok) std::abort();
}

void fuzz_arguments(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  static ArgumentTable table;  // 32 KiB: too big for every fuzz iteration's stack
  const ArgumentTable::Result got = table.collect(static_cast<int>(argv.size()), argv.data());
  const Model want = collect_model(args);
  check(got == want.result);
  if (got != ArgumentTable::Result::ok) return;
  check(table.count() == static_cast<int>(want.slots.size()));
  for (int i = 0; i < table.count(); ++i) check(table.slot(i) == want.slots[i]);
}

void fuzz_path_buffer(const std::vector<std::string>& names, uint8_t seed) {
  static PathBuffer buffer;
  std::string model = "r";
  check(buffer.assign(model));
  std::vector<std::size_t> marks;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Names repeat to grow long paths from short inputs.
    const std::string name = std::string(static_cast<std::size_t>(seed % 7 + 1) * 97, 'n') + names[i];
    if ((seed >> (i % 8)) & 1 && !marks.empty()) {
      buffer.cut(marks.back());
      model.resize(marks.back());
      marks.pop_back();
    }
    const std::size_t before = buffer.size();
    // A name may end with a separator; the next one then gets no second.
    const std::string separator = model.back() == mirt::kSeparator ? "" : std::string(1, mirt::kSeparator);
    const bool fits = model.size() + separator.size() + name.size() < PathBuffer::kCapacity;
    check(buffer.push(name) == fits);
    if (fits) {
      marks.push_back(before);
      model += separator;
      model += name;
    }
    check(buffer.view().substr(0, 1) == "r" && buffer.size() == model.size());
    check(std::string(buffer.c_str()).size() <= model.size());  // the terminator sits at the end or earlier on a NUL name
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"mirt"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  fuzz_arguments(args);
  fuzz_path_buffer(std::vector<std::string>(args.begin() + 1, args.end()), size ? data[0] : 0);
  return 0;
}
