#pragma once
// DownloadDlg: the progress dialog that carries one download from a data
// service. It loads the service's module, hands it the session parameters
// and the host's callbacks, carries the module's traffic over the
// terminal's line when the service asks for it (download mode 1), collects
// the records the module delivers into "security.tmp" and "fund.tmp",
// logs every step ("download.log", the status list, the Event Status
// Monitor when unattended) and at the end feeds the records into the price
// database through the installed importer (database_import.h). The whole
// session runs modally inside the constructor; afterwards the caller reads
// dataChanged and endedNormally().
//
// One session at a time: the module's callbacks are plain functions that
// reach the running dialog through module-level state. Everything runs on
// the window thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "download/services/service.h"
#include "download/session/records.h"
#include "platform/vcl/vfile.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vtimer.h"

class BillBoard;
class SecurityList;
class Terminal;

VCL_SLOT(DownloadDlg);

class DownloadDlg : public VDialog {
  VCL_CLASS(DownloadDlg)

 public:
  static constexpr int32_t kHelpContext = 60435;
  enum Flags : int32_t { UpdateSecurities = 0x01, NewsHeadlines = 0x08, NewsStories = 0x10 };
  enum Picture : int16_t {
    Receive = 1, Dial = 2, DialFailed = 4, HangUp = 5, Login = 6, Send = 7, Initialise = 8, DatabaseUpdate = 9,
    Abort = 10, Processing = 11, Toggle = 12
  };

  DownloadDlg();
  // Runs the session modally. runtimeBlock null: interactive (the module's
  // own block is made); else unattended with the caller's block.
  DownloadDlg(VWindow* parent, SecurityList* list, DownloadRequest** requests, int16_t count, void* runtimeBlock,
              int32_t blockSize, const std::string& serviceName, const std::string& netName, int32_t flags);
  ~DownloadDlg() override;
  bool free() override;
  bool rmouseDbl(int x, int y) override;
  bool close() override;
  bool resized(int width, int height) override;
  bool givenFocus() override;
  int32_t queryHelp(VString& helpFile) override;

  // Every message of the session: the status list, "download.log", and the
  // Event Status Monitor when unattended.
  void statusLine(const std::string& text);
  void onStop(VButton* = nullptr);
  void onCloseButton(VButton* = nullptr);
  void onTick(VTimer* = nullptr);
  void onOverflow();
  void setPicture(int16_t state);
  // The module's onFinished.
  void finishSessionByModule();

  // Finished by the module, not stopped, not failed, the import not aborted.
  bool endedNormally() const { return finished && endedByModule && !stopped && !failed && !importAborted; }

  // ---- members, in the session's order ----
  int32_t runtimeBlockSize = 0;
  void* runtimeBlock = nullptr;
  std::string serviceName, netName;
  std::unique_ptr<Terminal> terminal;            // 1101
  std::unique_ptr<VPushButton> closeButton;      // 2
  std::unique_ptr<VListBox> statusList;          // 1113
  std::unique_ptr<VPushButton> stopButton;       // 1114
  std::unique_ptr<VTextBox> text1100, text1102;  // 1100, 1102
  std::unique_ptr<VTextBox> anchorText;          // 1115
  std::unique_ptr<BillBoard> phaseBoard, lineBoard;
  VTimer timer;
  void* callerBlock = nullptr;
  int16_t unattended = 0, dataChanged = 0, closeRequested = 0, finished = 0;
  int32_t dialResult = -1;  // 1 connected, 0 not; -1 before any dial
  int16_t updatingDatabase = 0, cancelRequested = 0;

  // What the session saw, for the caller and tests.
  bool stopped = false, failed = false, importAborted = false, endedByModule = false;
  int16_t pictureState = 0;
  std::vector<std::string> pictures;  // every phase and line picture shown, in order
  // Lines the status list takes before its overflow clears the oldest.
  int statusCapacity = 32000;
  DownloadParameters parameters{};

 private:
  void start();
  void closeModule();
  void databaseUpdate();
  void closeTemporaryFiles();
  void endLine();
  void requestClose();
  bool firstFocus_ = false;
};

namespace session {
// The callbacks DownloadDlg hands to a module.
struct HostCallbacks {
  DsmOnConnect onConnect;
  DsmOnStatus onStatus;
  DsmOnFinished onFinished;
  DsmOnRequestList onRequestList;
  DsmOnSend onSend;
  DsmOnLine onSecurityLine;
  DsmOnLine onFundamentalLine;
};
HostCallbacks hostCallbacks();
// The session's record files ("security.tmp", "fund.tmp") opened, emptied,
// in a folder with no dialog running, so that the record callbacks can be
// measured alone; false when no file could be made or a session runs.
bool openRecordFiles(const std::string& folder);
void closeRecordFiles();
// The status line's form: "MM/DD/YY hh:mm:ss AM - text" at that moment
// (seconds since 1970, local time).
std::string statusLineText(int64_t now, const std::string& text);
}  // namespace session
