/*
 * Shows the update check in a dialog while the work runs on a worker thread. startCheck starts
 * that thread, which calls runCheck with a Bridge as its host; Bridge turns texts, progress and
 * questions into function objects posted to the dialog, where OnPostedCall runs them. The worker's
 * last posted call is checkEnded, which readies the dialog for another try or closes it. Both
 * threads share abort_, raised by the dialog and read by the check; running_ stays true until
 * checkEnded has taken over the result.
 */
#include "update/fetchwell_dialog.h"

#include <sys/statvfs.h>

#include <future>

#include "platform/win32/presence.h"
#include "platform/win32/process.h"
#include "platform/win32/systime.h"
#include "update/transfer.h"

namespace {

constexpr UINT kPostedCall = WM_APP + 0x41;

// A prefix match that skips the first character: for "ZEVClass", "XEVClass1" matches and "ZEVClas"
// is too short. The length test must come first, because compare throws on an empty class name.
bool sameFromSecond(const std::string& className, const char* pattern) {
  const std::string p(pattern);
  return className.size() >= p.size() && className.compare(1, p.size() - 1, p, 1) == 0;
}

}  // namespace

bool startUpNetwork() {
  if (update::networkAvailable()) return true;
  AfxMessageBox(kIdSocketsFailed, MB_OK | MB_ICONSTOP);
  return false;
}

bool isMainProgramWindow(const std::string& className, const std::string&) {
  return sameFromSecond(className, "ZEVClass");
}

bool isDataServerWindow(const std::string& className) { return sameFromSecond(className, "ZEVSERVERMAINWNDCLASS"); }

FetchwellEnvironment systemEnvironment() {
  FetchwellEnvironment env;
  // f_bavail leaves out blocks reserved for the superuser and is counted in units of f_frsize. The
  // -1 on failure makes the check end as LowSpace.
  env.freeSpace = [](const std::string& path) -> int64_t {
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return -1;
    return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
  };
  env.openPrograms = [](bool withServer) {
    update::Programs open;
    for (const auto& w : platform::presence::others()) {
      if (isMainProgramWindow(w.className, w.title)) open.main = true;
      if (withServer && isDataServerWindow(w.className)) open.server = true;
    }
    return open;
  };
  env.startInstaller = [](const std::string& path, std::string* error) {
    platform::ProcessStart start;
    start.program = path;
    return platform::startProcess(start, error);
  };
  env.today = [](int* y, int* m, int* d) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    *y = st.wYear, *m = st.wMonth, *d = st.wDay;
  };
  return env;
}

// The check's view of the dialog: every call crosses to the dialog's thread.
class CFetchwellDialog::Bridge : public update::Host {
 public:
  explicit Bridge(CFetchwellDialog& d) : d_(d) {}
  void status(const std::string& text) override {
    // Posted calls capture the dialog, never this bridge: the worker and its
    // bridge may be gone before they run.
    CFetchwellDialog* d = &d_;
    // The text is captured by copy, since the caller's string may be gone when the posted call
    // runs.
    d_.onUiThread([d, text] { d->SetDlgItemText(kIdStatus, text.c_str()); }, false);
  }
  void progress(int percent) override {
    CFetchwellDialog* d = &d_;
    d_.onUiThread([d, percent] { d->SendDlgItemMessage(kIdProgress, PBM_SETPOS, percent, 0); }, false);
  }
  void caption(const std::string& text) override {
    CFetchwellDialog* d = &d_;
    d_.onUiThread([d, text] { d->SetWindowText(text.c_str()); }, false);
  }
  bool ask(const std::string& text, const std::string& caption, unsigned style) override {
    int answer = 0;
    // Capturing locals by reference works only because this call waits: the worker stays in ask
    // until the box is answered.
    d_.onUiThread([&] { answer = d_.MessageBox(text.c_str(), caption.c_str(), style); }, true);
    return answer == IDYES || answer == IDOK;
  }
  void report(const std::string& text, const std::string& caption, unsigned style) override {
    d_.onUiThread([&] { d_.MessageBox(text.c_str(), caption.c_str(), MB_OK | style); }, true);
  }
  // This and the next three calls run directly on the worker thread, so the functions in env_ must
  // not touch the dialog's windows.
  int64_t freeSpace(const std::string& path) override { return d_.env_.freeSpace(path); }
  update::Programs openPrograms(bool withServer) override { return d_.env_.openPrograms(withServer); }
  bool startInstaller(const std::string& path, std::string* error) override {
    return d_.env_.startInstaller(path, error);
  }
  void today(int* y, int* m, int* d) override { d_.env_.today(y, m, d); }

 private:
  CFetchwellDialog& d_;
};

BEGIN_MESSAGE_MAP(CFetchwellDialog, CDialog)
  ON_BN_CLICKED(kIdCheck, OnCheck)
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_MESSAGE(kPostedCall, OnPostedCall)
END_MESSAGE_MAP()

CFetchwellDialog::CFetchwellDialog(const update::Arguments& args, const update::Settings& settings,
                                   FetchwellEnvironment env)
    : CDialog(args.dontAsk ? kFetchwellNoQuestionsTemplate : kFetchwellTemplate),
      args_(args),
      settings_(settings),
      env_(std::move(env)) {}

// The worker uses members of this object, so it must end before they are destroyed; destroying a
// joinable std::thread would also terminate the program. Raising abort_ first cuts a running
// transfer short.
CFetchwellDialog::~CFetchwellDialog() {
  abort_ = true;
  if (worker_.joinable()) worker_.join();
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

BOOL CFetchwellDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText("Fetchwell");
  bigIcon_ = static_cast<HICON>(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(kIdIcon), IMAGE_ICON, 32, 32, 0));
  smallIcon_ = static_cast<HICON>(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(kIdIcon), IMAGE_ICON, 16, 16, 0));
  SetIcon(bigIcon_, TRUE);
  SetIcon(smallIcon_, FALSE);
  // A fixed-size dialog: no Size and no Maximize.
  if (CMenu* menu = GetSystemMenu(FALSE)) {
    menu->DeleteMenu(SC_SIZE, MF_BYCOMMAND);
    menu->DeleteMenu(SC_MAXIMIZE, MF_BYCOMMAND);
  }
  // Cancel is enabled only while a check runs; startCheck and checkEnded switch it opposite to the
  // Check and OK buttons.
  GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
  SendDlgItemMessage(kIdProgress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  // Comes last because startCheck already uses the buttons and the progress bar.
  if (args_.dontAsk) startCheck();
  return TRUE;
}

void CFetchwellDialog::OnCheck() { startCheck(); }

// Minimised, the dialog shows its icon in the middle.
void CFetchwellDialog::OnPaint() {
  if (!IsIconic()) {
    Default();
    return;
  }
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  ::DrawIcon(dc.GetSafeHdc(), (r.Width() - cx + 1) / 2, (r.Height() - cy + 1) / 2, bigIcon_);
}

HCURSOR CFetchwellDialog::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(bigIcon_); }

void CFetchwellDialog::OnOK() { closeOrAbort(); }
void CFetchwellDialog::OnCancel() { closeOrAbort(); }

// During a check this only raises abort_. The dialog stays open until the worker has noticed the
// flag and checkEnded has run; further presses in between do nothing.
void CFetchwellDialog::closeOrAbort() {
  if (!running_.load()) {
    if (worker_.joinable()) worker_.join();
    EndDialog(IDOK);
    return;
  }
  if (abort_.load()) return;
  if (MessageBox("Are you sure you want to abort this download?", "Aborting Download", MB_YESNO | MB_ICONQUESTION) ==
      IDYES)
    abort_ = true;
}

// An ended worker may still be joinable, and assigning to a joinable std::thread terminates the
// program, hence the join. abort_ is cleared before the new thread starts, or an earlier abort
// would end this check too.
void CFetchwellDialog::startCheck() {
  if (running_.load()) return;
  if (worker_.joinable()) worker_.join();
  running_ = true;
  abort_ = false;
  GetDlgItem(kIdCheck)->EnableWindow(FALSE);
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  GetDlgItem(IDCANCEL)->EnableWindow(TRUE);
  SendDlgItemMessage(kIdProgress, PBM_SETPOS, 0, 0);
  worker_ = std::thread([this] {
    Bridge host(*this);
    update::CheckResult r = update::runCheck(args_, settings_, host, abort_);
    // Must not wait: checkEnded may join this thread, and each would then wait for the other.
    onUiThread([this, r] { checkEnded(r); }, false);
  });
}

void CFetchwellDialog::checkEnded(update::CheckResult result) {
  result_ = std::move(result);
  running_ = false;
  using update::Outcome;
  const Outcome o = result_.outcome;
  // After an abort, a failure, too little space or a list that could not
  // be had the dialog stays for another try; otherwise the check is done.
  if (o == Outcome::Aborted || o == Outcome::Failed || o == Outcome::LowSpace || o == Outcome::CannotCheck ||
      o == Outcome::Refused) {
    SetDlgItemText(kIdStatus, "");
    SetWindowText("Fetchwell");
    GetDlgItem(kIdCheck)->EnableWindow(TRUE);
    GetDlgItem(IDOK)->EnableWindow(TRUE);
    GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
    // The worker is not joined on this path; the next startCheck, closeOrAbort or the destructor
    // does it.
    return;
  }
  if (worker_.joinable()) worker_.join();
  EndDialog(IDCANCEL);
}

// The call travels as a heap object whose address is the message's LPARAM. Waiting is for the
// worker only: the dialog's thread would block on a message that it has to handle itself.
void CFetchwellDialog::onUiThread(std::function<void()> call, bool wait) {
  if (!wait) {
    PostMessage(kPostedCall, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(call))));
    return;
  }
  std::promise<void> done;
  auto future = done.get_future();
  PostMessage(kPostedCall, 0, reinterpret_cast<LPARAM>(new std::function<void()>([&] {
                call();
                done.set_value();
              })));
  future.wait();
}

// Takes over the object allocated by onUiThread and deletes it after its single run. Any LPARAM is
// treated as such a pointer, so nothing else may post this message.
LRESULT CFetchwellDialog::OnPostedCall(WPARAM, LPARAM l) {
  std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(l));
  (*call)();
  return 0;
}
