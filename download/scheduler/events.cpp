/*
 * Stores, restores and carries out the work of schedule entries: a message shown after optional
 * beeps, or a program started with its parameters cut into words. Each kind's putTo and getFrom
 * share one field order that starts with the tag, so a change to one needs the same change in the
 * other. A run gives 1 when the work was done and 0 when no program could be started, with the
 * reason for a failed start going to the host's status log.
 */
#include "download/scheduler/events.h"

#include "calendar/timeofday.h"
#include "download/scheduler/schedule.h"
#include "platform/base/path.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/process.h"
#include "platform/win32/wait.h"
#include "shell/msgbox.h"

VCL_REGISTER(BaseEvent, VObject);
VCL_REGISTER(MessageEvent, BaseEvent);
VCL_REGISTER(RunApplicationEvent, BaseEvent);

namespace scheduler {

namespace {
constexpr unsigned kIdsMessageCaption = 2240;
constexpr unsigned kIdsStartingProgram = 2132;
}  // namespace

const char* eventClassName(int32_t kind) {
  switch (kind) {
    case kMessageEvent: return "MessageEvent";
    case kBatchPrintEvent: return "BatchPrintEvent";
    case kDownloadEvent: return "DownloadEvent";
    case kRunApplicationEvent: return "RunApplicationEvent";
    case kBatchAnalyzeEvent: return "BatchAnalyzeEvent";
    default: return "";
  }
}

// Walks the text once: `quote` holds the open quote character or 0, and `inWord` marks a word as
// begun even while it has no characters. So a "b c" '' gives three words: a, b c and an empty one.
// A quote left open runs to the end of the text, and its word is still kept.
std::vector<std::string> splitArguments(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == '\'') {
      if (c == '\'') quote = 0;
      else word += c;
    } else if (quote == '"') {
      // A backslash in double quotes goes away just before a quote or another backslash, so
      // "C:\tmp" keeps its own.
      if (c == '"') quote = 0;
      else if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) word += text[++i];
      else word += c;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      // The word may have been moved from, which leaves its content unspecified, so it is cleared
      // before reuse.
      word.clear();
      inWord = false;
    } else {
      inWord = true;
      // A quote may open inside a word: a"b c"d is the one word ab cd. Outside quotes C:\tmp
      // becomes C:tmp, while a backslash at the very end stays.
      if (c == '\'' || c == '"') quote = c;
      else if (c == '\\' && i + 1 < text.size()) word += text[++i];
      else word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace scheduler

// The tag is consumed even when it does not match, and the getFrom methods then return with their
// fields untouched.
bool BaseEvent::readTag(VArchiver& archive, uint32_t tag) {
  uint32_t stored = 0;
  archive >> stored;
  readOk_ = stored == tag;
  return readOk_;
}

// ----- MessageEvent ------------------------------------------------------------------------------

void MessageEvent::putTo(VArchiver& a) {
  a << kTag << kVersion << int32_t{0};
  VString t(text.c_str());
  a.putObject(&t);
  a << beep << beepCount;
}

void MessageEvent::getFrom(VArchiver& a) {
  if (!readTag(a, kTag)) return;
  int32_t version = 0, reserved = 0;
  a >> version >> reserved;
  VString t;
  a.getObject(&t);
  text = t.str();
  a >> beep >> beepCount;
}

void MessageEvent::setDefaults() {
  text.clear();
  beep = 1;
  beepCount = 1;
}

int16_t MessageEvent::run() {
  if (beep)
    for (int32_t i = 0; i < beepCount; ++i) {
      // The wait comes before the beep, so a count of 3 sounds after about 1, 2 and 3 seconds; a
      // count of 0 or less gives none.
      platform::waitWithYield(1000);
      MessageBeep(0);
    }
  const std::string line = std::string(Time().asString(false)) + " - " + text;
  // The text goes in as an argument, so a '%' in it is only a character.
  MsgBoxText(0x30, nullptr, app::idText(scheduler::kIdsMessageCaption).c_str(), "%s", line.c_str());
  return 1;
}

// ----- RunApplicationEvent -----------------------------------------------------------------------

void RunApplicationEvent::putTo(VArchiver& a) {
  a << kTag << kVersion << int32_t{0};
  VPathString p(program);
  a.putObject(&p);
  VString params(parameters.c_str());
  a.putObject(&params);
  a << runStyle << waitForExit;
}

void RunApplicationEvent::getFrom(VArchiver& a) {
  if (!readTag(a, kTag)) return;
  int32_t version = 0, reserved = 0;
  a >> version >> reserved;
  VPathString p;
  a.getObject(&p);
  program = p.str();
  VString params;
  a.getObject(&params);
  parameters = params.str();
  a >> runStyle >> waitForExit;
}

void RunApplicationEvent::setDefaults() {
  program.clear();
  parameters.clear();
  runStyle = 0;
  waitForExit = 1;
}

int16_t RunApplicationEvent::run() {
  if (program.empty()) return 0;
  scheduler::SchedulerHost& host = scheduler::schedulerHost();
  host.logEventStatus(app::formatMessage(app::idText(scheduler::kIdsStartingProgram), {app::fmt::arg(program.c_str())}), 1);
  platform::ProcessStart start;
  start.program = platform::path::resolve(program);
  start.arguments = scheduler::splitArguments(parameters);
  std::string error;
  int pid = 0;
  if (!platform::startProcess(start, &error, &pid)) {
    host.logEventStatus(error, 1);
    return 0;
  }
  // Without the wait, the 1 below means that the program started; its exit code is not looked at
  // in either case.
  if (waitForExit && pid > 0) platform::waitForProcess(pid);
  return 1;
}
