#pragma once
// What a walk works through: the file services it decides with, the copier
// it hands copies to and the report its failures go to.

namespace mirt {

class Copier;
class FileSystem;
class Report;

struct WalkServices {
  FileSystem& fs;
  Copier& copier;
  Report& report;
};

}  // namespace mirt
