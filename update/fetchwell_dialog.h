#pragma once
// Fetchwell's dialog: the check runs on a worker thread; what it shows and
// asks comes back to the dialog's thread as posted calls (a question waits
// for its answer). Close and Abort during a check ask before aborting.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/mfcwin/afxwin.h"
#include "update/check.h"

constexpr UINT kFetchwellTemplate = 102;
constexpr UINT kFetchwellNoQuestionsTemplate = 103;
constexpr int kIdCheck = 1000;
constexpr int kIdProgress = 1001;
constexpr int kIdStatus = 1003;
constexpr int kIdPicture = 1004;
constexpr UINT kIdIcon = 128;
constexpr UINT kIdSocketsFailed = 103;

// What the program finds of its surroundings; tests give their own.
struct FetchwellEnvironment {
  std::function<int64_t(const std::string&)> freeSpace;
  std::function<update::Programs(bool)> openPrograms;
  std::function<bool(const std::string&, std::string*)> startInstaller;
  std::function<void(int*, int*, int*)> today;
};
// The real one: statvfs, the presence lists, platform::startProcess, the
// local date.
FetchwellEnvironment systemEnvironment();
// Whether a listing of another process is the main program's or the data
// server's main window (class compared from its second character on).
bool isMainProgramWindow(const std::string& className, const std::string& title);
bool isDataServerWindow(const std::string& className);
// The program's first step: false, after text 103, when the network cannot
// be used (then the program ends without its dialog).
bool startUpNetwork();

class CFetchwellDialog : public CDialog {
 public:
  CFetchwellDialog(const update::Arguments& args, const update::Settings& settings, FetchwellEnvironment env);
  ~CFetchwellDialog() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  const update::CheckResult& lastResult() const { return result_; }
  bool running() const { return running_.load(); }

 protected:
  afx_msg void OnCheck();
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg LRESULT OnPostedCall(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  class Bridge;
  void startCheck();
  void closeOrAbort();
  void checkEnded(update::CheckResult result);
  // Runs call on the dialog's thread; with wait, returns once it ran.
  void onUiThread(std::function<void()> call, bool wait);

  update::Arguments args_;
  update::Settings settings_;
  FetchwellEnvironment env_;
  HICON bigIcon_ = nullptr, smallIcon_ = nullptr;
  std::atomic<bool> abort_{false};
  std::atomic<bool> running_{false};
  std::thread worker_;
  update::CheckResult result_;
};
