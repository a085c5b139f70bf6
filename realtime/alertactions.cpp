// The five alert action kinds: their file blocks and what Fire does.
#include "realtime/alertactions.h"

#include <deque>
#include <iostream>

#include "platform/base/path.h"
#include "platform/mail/mapi.h"
#include "platform/vcl/vpathstring.h"
#include "platform/win32/dde.h"
#include "platform/win32/errors.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/process.h"
#include "platform/win32/sound.h"
#include "platform/win32/wait.h"
#include "realtime/alertdialogs.h"
#include "realtime/alertmanager.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "shell/status_monitors.h"

// These let an archive create the right class by name when it loads. The layout of each block is
// told by the magic and version number its Serialize writes, so a change to the fields has to be
// matched there.
IMPLEMENT_SERIAL(CBeepAlertConfig, CAlertConfig, 0)
IMPLEMENT_SERIAL(CMsgAlertConfig, CAlertConfig, 0)
IMPLEMENT_SERIAL(CExeAlertConfig, CAlertConfig, 0)
IMPLEMENT_SERIAL(CPageAlertConfig, CAlertConfig, 0)
IMPLEMENT_SERIAL(CEmailAlertConfig, CMsgAlertConfig, 0)

namespace realtime {

const char* const kAlertKindTexts[6] = {
    "Alerts Inactive",  "Alert By Sound", "Alert By Message", "Alert By External Executable",
    "Alert By Pager",   "Alert By E-Mail",
};

// The caller gets a new object to own, or null for a kind without an action, so the result needs a
// test before use.
CAlertConfig* MakeAlertAction(int kind, const char* name, uint32_t options, int32_t disable) {
  switch (kind) {
    case kAlertSound: return new CBeepAlertConfig(kind, name, options, disable);
    case kAlertMessage: return new CMsgAlertConfig(kind, name, options, disable);
    case kAlertProgram: return new CExeAlertConfig(kind, name, options, disable);
    case kAlertPager: return new CPageAlertConfig(kind, name, options, disable);
    case kAlertEmail: return new CEmailAlertConfig(kind, name, options, disable);
    default: return nullptr;
  }
}

// Splits at blanks and tabs outside quotes. Quotes only switch the mode and are dropped, so they
// may stand inside a word: the text a "b c" d"e f" gives the three words a, b c and de f. There is
// no escape for a quote, and an unclosed one runs to the end of the text.
std::vector<std::string> SplitParameters(const char* parameters) {
  std::vector<std::string> words;
  if (!parameters) return words;
  std::string word;
  bool inWord = false, quoted = false;
  for (const char* p = parameters; *p; ++p) {
    const char c = *p;
    if (c == '"') {
      quoted = !quoted;
      inWord = true;  // "" is an empty argument
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has no defined content, so it must be cleared before the next word
      // grows in it.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

void LogAlert(const std::string& line) {
  if (app::StatusMonitors* monitors = app::StatusMonitors::main()) {
    monitors->LogAlertStatus(line);
  } else {
    std::clog << "\nAlert: " << line << "\n" << std::flush;
  }
}

}  // namespace realtime

using namespace realtime;

namespace {

int editAction(CAlertConfig* action) { return EditAlertActionSheet(action); }

// Takes a single expansion, where LogLines repeats the call until the text is used up. Its user,
// the pager action, drops the newline macro in GetMacroIndex.
std::string expandOnce(const CAlertConfig& action, const CString& text, const ALERT_INFO* info) {
  CString out;
  int pos = 0;
  action.ExpandText(out, text.GetString(), info, &pos);
  return out.str();
}

}  // namespace

// ----- Sound -----

void CBeepAlertConfig::Serialize(CArchive& ar) {
  // The base class part comes first in the file, then this class's own block with magic, version
  // and fields. Reading must keep exactly the order of writing, here and in the Serialize methods
  // below.
  CAlertConfig::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(kAlertMagic) << static_cast<DWORD>(1) << m_waveFile << m_useDefault;
  } else {
    ReadAlertBlockHeader(ar, kAlertMagic, 1);
    ar >> m_waveFile >> m_useDefault;
  }
}

int CBeepAlertConfig::Edit() { return editAction(this); }

// A name with a drive is used as it is; any other is put under g_appDir, with a backslash added
// when the folder lacks one: C:\App and ding.wav give C:\App\ding.wav.
CString CBeepAlertConfig::WavePath(const CString& waveFile) {
  VString drive;
  if (VPathString(waveFile.GetString()).driveOf(drive)) return waveFile;
  std::string dir = g_appDir.str();
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
  return CString(dir + waveFile.str());
}

void CBeepAlertConfig::Play(const CString& waveFile, int32_t useDefault) {
  // Stops a sound that still plays. SND_NOSTOP below makes PlaySound give way to a running sound,
  // so without this a second alert could stay silent.
  PlaySound(nullptr, nullptr, SND_PURGE);
  if (useDefault == 0) {
    const CString path = WavePath(waveFile);
    // SND_ASYNC returns at once, so the alert does not wait for the sound to end. SND_NODEFAULT
    // keeps a missing file silent instead of playing the system sound.
    PlaySound(path.GetString(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP | SND_NOWAIT);
  } else {
    MessageBeep(MB_OK);
  }
}

// The alert data is not used, so this action also fires with a null info, where the other kinds
// return 0.
int CBeepAlertConfig::Fire(const ALERT_INFO*) {
  Play(m_waveFile, m_useDefault);
  return m_disable;
}

// ----- Message -----

void CMsgAlertConfig::Serialize(CArchive& ar) {
  CAlertConfig::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(kAlertMagic) << static_cast<DWORD>(1) << m_message;
  } else {
    ReadAlertBlockHeader(ar, kAlertMagic, 1);
    ar >> m_message;
  }
}

int CMsgAlertConfig::Edit() { return editAction(this); }

// ExpandText hands out one line per call and moves pos on to the next. The line is logged before
// the end is tested, so the last one is not lost and an empty message still logs one line.
void CMsgAlertConfig::LogLines(const ALERT_INFO* info) const {
  int pos = 0;
  for (;;) {
    CString line;
    const int end = ExpandText(line, m_message.GetString(), info, &pos);
    LogAlert(line.str());
    if (end) break;
  }
}

int CMsgAlertConfig::Fire(const ALERT_INFO* info) {
  if (!info) return 0;
  LogLines(info);
  return m_disable;
}

// ----- Program -----

void CExeAlertConfig::Serialize(CArchive& ar) {
  CAlertConfig::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(kAlertMagic) << static_cast<DWORD>(1) << m_program << m_parameters << m_startDir
       << static_cast<WORD>(m_runStyle);
  } else {
    ReadAlertBlockHeader(ar, kAlertMagic, 1);
    // The style takes 16 bits in the file whatever the type of m_runStyle, so it is read through a
    // WORD that matches the cast on writing.
    WORD style = 0;
    ar >> m_program >> m_parameters >> m_startDir >> style;
    m_runStyle = style;
  }
}

int CExeAlertConfig::Edit() { return editAction(this); }

int CExeAlertConfig::GetMacroIndex(const char* name) const {
  const int index = CAlertConfig::GetMacroIndex(name);
  return index == kMacroNewline ? kMacroDropped : index;
}

// The parameters are split before the macros are expanded. A macro value with blanks or quotes in
// it therefore stays within its one argument; expanding first would break it into several.
std::vector<std::string> CExeAlertConfig::BuildArguments(const ALERT_INFO* info) const {
  std::vector<std::string> arguments;
  for (const std::string& word : SplitParameters(m_parameters.GetString())) {
    CString out;
    int pos = 0;
    ExpandText(out, word.c_str(), info, &pos);
    arguments.push_back(out.str());
  }
  return arguments;
}

int CExeAlertConfig::Fire(const ALERT_INFO* info) {
  if (!info) return 0;
  platform::ProcessStart start;
  start.program = platform::path::resolve(m_program.str());
  start.arguments = BuildArguments(info);
  if (!m_startDir.IsEmpty()) start.directory = platform::path::resolve(m_startDir.str().substr(0, 255));
  std::string why;
  // A program that does not start is only logged; the result is m_disable either way.
  if (!platform::startProcess(start, &why))
    std::clog << "\nAlert program " << m_program.str() << " not started: " << why << "\n" << std::flush;
  return m_disable;
}

// ----- Pager -----

namespace {

// DdeInitialize requires a callback, but this side is only a client whose transactions are
// synchronous, so their results come back from the call itself and nothing has to be answered
// here.
HDDEDATA PagerDdeCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// The bar parts the subscriber from the text and the newline ends the record, so neither may occur
// inside a field. Each becomes a blank, which keeps the length unchanged.
std::string cleaned(std::string text) {
  for (char& c : text)
    if (c == '|' || c == '\n' || c == '\r') c = ' ';
  return text;
}

// Pages fired while another page waits for the spooler.
struct QueuedPage {
  std::string subscriber;  // "" when none was set
  std::string text;
};
// True while an outer Fire works through g_pageQueue. Waiting for the spooler yields, so another
// alert can fire in the meantime; it sees this flag and only adds its page to the queue.
bool g_paging = false;
std::deque<QueuedPage> g_pageQueue;

void pageMessage(const char* text) { MsgBoxCaptionId(0, nullptr, appTitleId, "%s", text); }

// Sends one page to a running spooler; false (after its message) when it
// was not sent.
bool sendPage(DWORD inst, HSZ service, HSZ pageTopic, HSZ delimiterTopic, const QueuedPage& page) {
  if (page.subscriber.empty()) {
    pageMessage("Subscriber not defined. Define default subscriber and Subscriber for Pager Alert Action.");
    return false;
  }
  std::string record = CPageAlertConfig::BuildPageRecord(page.subscriber, page.text);
  // The size counts the closing zero. HDATA_APPOWNED leaves the handle with this program after the
  // transaction, which is why both handles are freed below on success and failure alike.
  HDDEDATA pageData = DdeCreateDataHandle(inst, reinterpret_cast<LPBYTE>(record.data()),
                                          static_cast<DWORD>(record.size() + 1), 0, nullptr, 0, HDATA_APPOWNED);
  if (!pageData) pageMessage("Error in Pager Message.");
  // The same two characters that BuildPageRecord puts after the subscriber and at the end of the
  // record; the two places must change together.
  char delimiter[3] = {'|', '\n', '\0'};
  HDDEDATA delimiterData =
      DdeCreateDataHandle(inst, reinterpret_cast<LPBYTE>(delimiter), 3, 0, nullptr, 0, HDATA_APPOWNED);
  if (!delimiterData) pageMessage("Error in Delimiter.");

  // A spooler that was just started may not answer yet, so each try waits first, up to 90 times.
  // The wait comes before the first try too, even when the spooler already runs.
  auto connect = [&](HSZ topic) -> HCONV {
    for (int attempt = 0; attempt < 90; ++attempt) {
      platform::waitWithYield(1000);
      if (HCONV c = DdeConnect(inst, service, topic, nullptr)) return c;
    }
    return nullptr;
  };
  bool sent = false;
  HCONV pageConv = connect(pageTopic);
  HCONV delimiterConv = pageConv ? connect(delimiterTopic) : nullptr;
  if (pageConv && delimiterConv && pageData && delimiterData) {
    // The delimiters go ahead of the page, and the page is not sent when they fail. A size of
    // 0xFFFFFFFF tells DDE that the first argument is a data handle and not a buffer; 45000 is the
    // time limit in milliseconds.
    if (!DdeClientTransaction(reinterpret_cast<LPBYTE>(delimiterData), 0xFFFFFFFF, delimiterConv, nullptr, 0,
                              XTYP_POKE, 45000, nullptr)) {
      pageMessage("Error Communicating to WinBeep. Delimit Failure.");
    } else {
      sent = DdeClientTransaction(reinterpret_cast<LPBYTE>(pageData), 0xFFFFFFFF, pageConv, nullptr, 0, XTYP_POKE,
                                  45000, nullptr) != nullptr;
    }
  }
  if (pageData) DdeFreeDataHandle(pageData);
  if (delimiterData) DdeFreeDataHandle(delimiterData);
  if (pageConv) DdeDisconnect(pageConv);
  if (delimiterConv) DdeDisconnect(delimiterConv);
  return sent;
}

// Starts the spooler and sends every queued page; 0 when the spooler or DDE
// could not be had, else 1.
int sendQueuedPages() {
  const std::string location = appSettingsArchive.pagerProgram.str();
  // No location names no folder (never the current one).
  const std::string folder = location.empty() ? std::string() : platform::path::resolve(location);
  const std::string program = folder.empty() ? std::string() : platform::findProgram(folder, {"WBSPOOL.EXE"});
  std::string why;
  if (program.empty() || !platform::startProcess({program, {}, folder}, &why)) {
    // The last error means something only after a start was tried, so the empty program is tested
    // first.
    if (program.empty() || GetLastError() == ERROR_FILE_NOT_FOUND) {
      pageMessage(
          "Failed to launch WinBeep. Make sure WinBeep is correctly installed and the path is specified correctly.");
      // Pages that cannot go out now are dropped; left in the queue, they would be sent with some
      // later alert.
      g_pageQueue.clear();
      return 0;
    }
    // Anything else: a spooler that runs already serves as well.
  }
  DWORD inst = 0;
  if (DdeInitialize(&inst, &PagerDdeCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    pageMessage("Cannot Start DDE session. Contact Technical Support.");
    g_pageQueue.clear();
    return 0;
  }
  HSZ service = DdeCreateStringHandle(inst, "WBSPOOL", CP_WINANSI);
  HSZ pageTopic = DdeCreateStringHandle(inst, "SimplePage", CP_WINANSI);
  HSZ delimiterTopic = DdeCreateStringHandle(inst, "Delimiter", CP_WINANSI);
  // The queue is tested afresh after each page because sendPage yields and further pages may have
  // been added. A page leaves the queue before it is sent, so a failed one is not repeated.
  while (!g_pageQueue.empty()) {
    QueuedPage page = std::move(g_pageQueue.front());
    g_pageQueue.pop_front();
    // The default subscriber is looked up when the page is sent, not when it was queued.
    if (page.subscriber.empty()) page.subscriber = appSettingsArchive.pagerSubscriber.str();
    if (!sendPage(inst, service, pageTopic, delimiterTopic, page))
      pageMessage("Error Communicating to WinBeep. Initialization Failure.");
  }
  DdeFreeStringHandle(inst, service);
  DdeFreeStringHandle(inst, pageTopic);
  DdeFreeStringHandle(inst, delimiterTopic);
  DdeUninitialize(inst);
  return 1;
}

}  // namespace

// A new pager action starts with the subscriber and text from the global settings. Loading from a
// file replaces both.
CPageAlertConfig::CPageAlertConfig(int32_t kind, const char* name, uint32_t options, int32_t disable)
    : CAlertConfig(kind, name, options, disable),
      m_subscriber(appSettingsArchive.pagerSubscriber.gets()),
      m_message(appSettingsArchive.pagerTemplate.gets()) {}

void CPageAlertConfig::Serialize(CArchive& ar) {
  CAlertConfig::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(kAlertMagic) << static_cast<DWORD>(1) << m_subscriber << m_message;
  } else {
    ReadAlertBlockHeader(ar, kAlertMagic, 1);
    ar >> m_subscriber >> m_message;
  }
}

int CPageAlertConfig::Edit() { return editAction(this); }

// A page is a single record that a newline would end, so the newline macro is dropped; every other
// macro keeps the index of the base class.
int CPageAlertConfig::GetMacroIndex(const char* name) const {
  const int index = CAlertConfig::GetMacroIndex(name);
  return index == kMacroNewline ? kMacroDropped : index;
}

// Subscriber, bar and text share kPageRecordMax - 1 characters, and the newline is added after the
// cut so that a long text cannot push it out. Subscriber A12 with the text Low|High gives A12|Low
// High and a newline.
std::string CPageAlertConfig::BuildPageRecord(const std::string& subscriber, const std::string& text) {
  std::string record = cleaned(subscriber) + "|";
  if (record.size() + 1 > kPageRecordMax) record.resize(kPageRecordMax - 1);
  const size_t room = kPageRecordMax - 1 - record.size();
  record += cleaned(text).substr(0, room);
  record += '\n';
  return record;
}

int CPageAlertConfig::Fire(const ALERT_INFO* info) {
  if (!info) return 0;
  const int16_t wasQuiet = SetMsgBoxQuiet(1);
  // The text is expanded now, while info is at hand; the queue keeps only finished strings and may
  // outlast this call when another Fire is sending.
  g_pageQueue.push_back({m_subscriber.str(), expandOnce(*this, m_message, info)});
  int result = m_disable;
  if (!g_paging) {
    // This page and every page fired while it waits for the spooler.
    g_paging = true;
    // Only the Fire that runs the queue learns that the spooler or DDE was not to be had and
    // returns 0. One that merely queued its page has already returned m_disable.
    if (sendQueuedPages() == 0) result = 0;
    g_paging = false;
  }
  // Restores the value found on entry. A nested Fire finds 1 and puts back 1, so the outer one
  // stays quiet until it ends.
  SetMsgBoxQuiet(wasQuiet);
  return result;
}

// ----- E-mail -----

namespace {
// Library and session are shared by all e-mail alerts and kept between them, until ReleaseMAPI
// gives them up. A session of 0 means that the next alert has to log on.
HMODULE g_hMAPIModule = nullptr;
LHANDLE g_hMAPISession = 0;

const char* const kMessagingHint = "Have you installed the Windows Messaging component?";

std::string frameworkText(UINT id, const char* fallback) {
  std::string text = app::idText(id);
  return text.empty() ? fallback : text;
}
std::string unableToLoad() { return frameworkText(61840, "Unable to load mail system support."); }

// Loads the library when needed; *loadedNow tells whether it was loaded now.
bool loadMapi(bool* loadedNow) {
  *loadedNow = false;
  if (g_hMAPIModule) return true;
  g_hMAPIModule = LoadLibrary("MAPI32.DLL");
  *loadedNow = g_hMAPIModule != nullptr;
  return g_hMAPIModule != nullptr;
}
}  // namespace

void CEmailAlertConfig::Serialize(CArchive& ar) {
  // The message block with its own header comes first, then the e-mail block with a different
  // magic and version 2.
  CMsgAlertConfig::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(kEmailMagic) << static_cast<DWORD>(2) << m_address << m_echo;
  } else {
    ReadAlertBlockHeader(ar, kEmailMagic, 2);
    ar >> m_address >> m_echo;
  }
}

int CEmailAlertConfig::Edit() { return editAction(this); }

// Walks the text as LogLines does, but joins the lines into one string. The break goes before each
// line except the first, so two lines a and b have one CR LF between them and none at the end.
std::string CEmailAlertConfig::Body(const ALERT_INFO* info) const {
  std::string body;
  int pos = 0;
  for (bool first = true;; first = false) {
    CString line;
    const int end = ExpandText(line, m_message.GetString(), info, &pos);
    if (!first) body += "\r\n";
    body += line.str();
    if (end) break;
  }
  return body;
}

int CEmailAlertConfig::Fire(const ALERT_INFO* info) {
  if (!info) return 0;
  const std::string body = Body(info);
  // Used wherever the mail cannot be sent at all: the reason has been logged by then, and this
  // adds the alert text itself, so the alert still shows in the log.
  auto fallBack = [&] {
    CMsgAlertConfig::LogLines(info);
    return m_disable;
  };
  bool loadedNow = false;
  if (!loadMapi(&loadedNow)) {
    LogAlert(unableToLoad());
    LogAlert(kMessagingHint);
    return fallBack();
  }
  auto init = reinterpret_cast<LPMAPIINITIALIZE>(GetProcAddress(g_hMAPIModule, "MAPIInitialize"));
  auto logon = reinterpret_cast<LPMAPILOGON>(GetProcAddress(g_hMAPIModule, "MAPILogon"));
  auto send = reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(g_hMAPIModule, "MAPISendMail"));
  if (!init || !logon || !send) {
    LogAlert(frameworkText(61841, "Mail system DLL is invalid."));
    LogAlert(kMessagingHint);
    return fallBack();
  }
  // MAPIInitialize runs only in the call that loaded the library. GetDefaultMAPIProfile follows
  // the same rule, so whichever comes first does it, and the single MAPIUninitialize in
  // ReleaseMAPI matches it.
  if (loadedNow && FAILED(init(nullptr))) {
    LogAlert("Unable to initialize MAPI.");
    return fallBack();
  }
  const std::string profile = appSettingsArchive.mailProfile.str().substr(0, 79);
  if (profile.empty()) {
    LogAlert("Cannot send E-Mail without default profile specified in global options.");
    return fallBack();
  }
  auto logLogonFailure = [&](ULONG result) {
    switch (result) {
      // A logon the user broke off needs no error line; the alert text still reaches the log
      // through fallBack.
      case MAPI_USER_ABORT: break;
      case MAPI_E_LOGON_FAILURE:
        LogAlert("Email Failure - Failed logon.");
        LogAlert("Check your Profile name and password in the global options.");
        break;
      case MAPI_E_INSUFFICIENT_MEMORY: LogAlert("Email Failure - Insufficient memory."); break;
      case MAPI_E_TOO_MANY_SESSIONS: LogAlert("Email Failure - Too many sessions opened simultaneously."); break;
      default:
        LogAlert(unableToLoad() + "Unable to logon");
        LogAlert(kMessagingHint);
        break;
    }
  };
  if (g_hMAPISession == 0) {
    // MAPI takes plain char pointers, so it gets local copies of the password and profile and not
    // the settings' own strings.
    std::string password = appSettingsArchive.mailPassword;
    std::string profileBuf = profile;
    const ULONG result = logon(0, profileBuf.data(), password.data(), MAPI_NEW_SESSION, 0, &g_hMAPISession);
    if (result != SUCCESS_SUCCESS) {
      // Keeps the shared session at 0 after a failure, so the next alert tries to log on again.
      g_hMAPISession = 0;
      logLogonFailure(result);
      return fallBack();
    }
  }
  // The alert's own address wins over the default one from the global settings.
  std::string recipient = m_address.IsEmpty() ? appSettingsArchive.mailAddress.str() : m_address.str();
  if (recipient.empty()) {
    LogAlert("You must enter an E-Mail address in the alert or a default in the global options.");
    return fallBack();
  }
  recipient = recipient.substr(0, 79);
  std::string subject = "Alert Message";
  std::string note = body;
  std::string origName = app::applicationTitle();
  // The descriptors and the message hold only pointers into the strings above, which must stay
  // alive and unchanged until send returns.
  MapiRecipDesc originator{0, MAPI_ORIG, origName.data(), nullptr, 0, nullptr};
  MapiRecipDesc to{0, MAPI_TO, recipient.data(), nullptr, 0, nullptr};
  MapiMessage message{};
  message.lpszSubject = subject.data();
  message.lpszNoteText = note.data();
  message.flFlags = MAPI_UNREAD;
  message.lpOriginator = &originator;
  message.nRecipCount = 1;
  message.lpRecips = &to;
  const ULONG result = send(g_hMAPISession, 0, &message, 0, 0);
  // The echo is logged whether or not the mail went out. The failure branches below therefore log
  // the text only without the echo, or it would appear twice.
  if (m_echo) LogAlert(note);
  if (result == MAPI_E_LOGON_FAILURE) {
    // The session no longer serves: say so, keep the text, log on afresh next time.
    g_hMAPISession = 0;
    logLogonFailure(result);
    if (!m_echo) CMsgAlertConfig::LogLines(info);
    return m_disable;
  }
  // A sending that the user cancelled is not reported as a failure.
  if (result != SUCCESS_SUCCESS && result != MAPI_USER_ABORT) {
    LogAlert(frameworkText(61842, "Send Mail failed to send message."));
    if (!m_echo) CMsgAlertConfig::LogLines(info);
  }
  return m_disable;
}

// Gives an empty name whenever a step fails, so the caller cannot tell a missing mail system from
// a missing profile. It may leave the library loaded for later alerts.
CString GetDefaultMAPIProfile() {
  bool loadedNow = false;
  if (!loadMapi(&loadedNow)) return CString();
  auto init = reinterpret_cast<LPMAPIINITIALIZE>(GetProcAddress(g_hMAPIModule, "MAPIInitialize"));
  auto admin = reinterpret_cast<LPMAPIADMINPROFILES>(GetProcAddress(g_hMAPIModule, "MAPIAdminProfiles"));
  auto freeRows = reinterpret_cast<LPFREEPROWS>(GetProcAddress(g_hMAPIModule, "FreeProws"));
  if (!init || !admin) return CString();
  if (loadedNow && FAILED(init(nullptr))) return CString();
  LPPROFADMIN profiles = nullptr;
  if (FAILED(admin(0, &profiles)) || !profiles) return CString();
  CString name;
  LPMAPITABLE table = nullptr;
  if (SUCCEEDED(profiles->GetProfileTable(0, &table)) && table) {
    SPropValue value{};
    value.ulPropTag = PR_DEFAULT_PROFILE;
    value.Value.b = 1;
    SRestriction restriction{};
    restriction.rt = RES_PROPERTY;
    restriction.res.resProperty = {RELOP_EQ, PR_DEFAULT_PROFILE, &value};
    // A match leaves the table's cursor on the profile marked as default, and QueryRows then reads
    // one row from there.
    if (FAILED(table->FindRow(&restriction, BOOKMARK_BEGINNING, 0))) table->FindRow(nullptr, BOOKMARK_BEGINNING, 0);
    LPSRowSet rows = nullptr;
    if (SUCCEEDED(table->QueryRows(1, 0, &rows)) && rows) {
      if (rows->cRows > 0 && rows->aRow[0].cValues > 0 && rows->aRow[0].lpProps[0].Value.lpszA)
        name = rows->aRow[0].lpProps[0].Value.lpszA;
      // The name has been copied into the CString by now; the row memory it came from is gone
      // after this call.
      if (freeRows) freeRows(rows);
    }
    table->Release();
  }
  profiles->Release();
  return name;
}

// The order matters: log off, uninitialize, and only then free the library, because both functions
// live in it. With the module and session cleared, a second call does nothing and a later alert
// loads and initializes MAPI anew.
void ReleaseMAPI() {
  if (!g_hMAPIModule) return;
  auto logoff = reinterpret_cast<LPMAPILOGOFF>(GetProcAddress(g_hMAPIModule, "MAPILogoff"));
  auto uninit = reinterpret_cast<LPMAPIUNINITIALIZE>(GetProcAddress(g_hMAPIModule, "MAPIUninitialize"));
  if (g_hMAPISession && logoff) logoff(g_hMAPISession, 0, 0, 0);
  g_hMAPISession = 0;
  if (uninit) uninit();
  FreeLibrary(g_hMAPIModule);
  g_hMAPIModule = nullptr;
}
