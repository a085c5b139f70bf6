#pragma once
// The work of a schedule entry: BaseEvent and its kinds. The scheduler and
// the event editor switch on the entry's kind and call the kind's plain
// operations (setDefaults, edit, run); only the archive is virtual.
//
// Each kind's record opens with its tag, a version and a reserved long. A
// record whose tag is not the kind's is skipped: the event then reads as
// "not read" (readOk() false) and its entry drops it, so the scheduler
// removes the entry at load.
//
// MessageEvent::run beeps beepCount times a second apart (the loop runs
// meanwhile, on the installed clock), then shows its text literally in a box
// with the time. RunApplicationEvent::run starts its program by its path,
// with the parameters split into words as a shell splits them (quotes
// honoured, nothing expanded, no shell run), and with waitForExit waits for
// the program's end while the thread's loop keeps running; the schedule
// stays busy meanwhile, so ticks make due entries pending. runStyle is kept
// and edited but not applied.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class VArchiver;
class VWindow;

namespace scheduler {

// The kind codes; runningEventKind answers kNoEvent when nothing runs.
enum EventKind : int32_t {
  kMessageEvent = 0,
  kBatchPrintEvent = 1,
  kDownloadEvent = 2,
  kRunApplicationEvent = 3,
  kBatchAnalyzeEvent = 4,
  kNoEvent = 5,
};

// The class name of a kind's event object ("" for an unknown kind).
const char* eventClassName(int32_t kind);

// The words of a parameter text as a shell splits them: blanks and tabs
// separate, '...' keeps everything, "..." keeps everything but \" and \\,
// a backslash outside quotes keeps the next character. Nothing is expanded.
std::vector<std::string> splitArguments(const std::string& text);

}  // namespace scheduler

VCL_SLOT(BaseEvent);
VCL_SLOT(MessageEvent);
VCL_SLOT(RunApplicationEvent);

class BaseEvent : public VObject {
  VCL_CLASS(BaseEvent)

 public:
  // False after a read that met another kind's tag.
  bool readOk() const { return readOk_; }

 protected:
  // Reads the tag; false (and readOk() false) when it is not `tag`.
  bool readTag(VArchiver& archive, uint32_t tag);
  bool readOk_ = true;
};

class MessageEvent : public BaseEvent {
  VCL_CLASS(MessageEvent)

 public:
  static constexpr uint32_t kTag = 0x12983880;
  static constexpr int32_t kVersion = 1;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  void setDefaults();
  // The message set-up dialog; 1 when the user accepted.
  int16_t edit(VWindow* owner);
  // Beeps, then the box; always 1.
  int16_t run();

  std::string text;
  int16_t beep = 1;
  int32_t beepCount = 1;
};

class RunApplicationEvent : public BaseEvent {
  VCL_CLASS(RunApplicationEvent)

 public:
  static constexpr uint32_t kTag = 0x92348981;
  static constexpr int32_t kVersion = 1;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  void setDefaults();
  int16_t edit(VWindow* owner);
  // 0 for an empty program or one that does not start; else 1, after the
  // program's end when waitForExit is set.
  int16_t run();

  const std::string& getParameters() const { return parameters; }
  int16_t getWaitForExit() const { return waitForExit; }
  void setProgram(const std::string& p) { program = p; }
  void setParameters(const std::string& p) { parameters = p; }
  void setRunStyle(int32_t s) { runStyle = s; }
  void setWaitForExit(int16_t w) { waitForExit = w; }

  std::string program;
  std::string parameters;
  int32_t runStyle = 0;
  int16_t waitForExit = 1;
};
