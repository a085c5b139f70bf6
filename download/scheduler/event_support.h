#pragma once
// What the long kinds share: the conversion of the old reference lists and
// the quiet routing of message boxes for the length of a run.
#include <cstdint>
#include <string>

#include "shell/msgbox.h"

class SecurityGroup;
class VArchiver;

namespace scheduler {

// The old reference lists: "<format> <file name>" texts in a collection.
struct OldReferences {
  int16_t dataFormat = 0;
  std::string firstPath;
  bool any = false;
};

// Reads the collection, fills securities with the ids of its file names
// while the notice (a string id) shows; the format is the first
// reference's number plus 1.
OldReferences convertReferences(VArchiver& archive, SecurityGroup& securities, unsigned notice);

// Message boxes go to the Event Status Monitor while it lives, and back on
// every way out.
struct QuietRun {
  int16_t previous = SetMsgBoxQuiet(1);
  ~QuietRun() { SetMsgBoxQuiet(previous); }
  QuietRun() = default;
  QuietRun(const QuietRun&) = delete;
  QuietRun& operator=(const QuietRun&) = delete;
};

}  // namespace scheduler
