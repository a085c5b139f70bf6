// The exported entry points: sessions, sending and the profile table.
#include "platform/mail/mapi.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/mail/message.h"
#include "platform/mail/profiles.h"
#include "platform/mail/smtp.h"

// C linkage keeps the exported names unmangled, so that a lookup by plain name finds them.
#define MAPI_EXPORT extern "C" MAPI_API

using namespace platform::mail;

namespace {

constexpr ULONG kMaxRecipients = 100;

// Gates MAPIAdminProfiles alone; logon, send and logoff do not look at it.
std::atomic<int> g_initCount{0};

// The open connections by handle; the mutex guards both the map and next. Handles count up from 1,
// so 0 can stand for "no session" in MAPILogon, and a handle kept after its logoff does not reach
// a newer session.
struct Sessions {
  std::mutex mutex;
  std::map<LHANDLE, std::shared_ptr<SmtpConnection>> open;
  LHANDLE next = 1;
};

Sessions& sessions() {
  static Sessions s;
  return s;
}

// Hands out a shared reference, so the lock is held for the lookup alone and the connection
// outlives a logoff made by another thread during a send.
std::shared_ptr<SmtpConnection> findSession(LHANDLE h) {
  Sessions& s = sessions();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.open.find(h);
  return it == s.open.end() ? nullptr : it->second;
}

std::string text(const char* s) { return s ? toUtf8(s) : std::string(); }

// A recipient's mailbox: its address when it has one (a leading "SMTP:" is
// dropped), else its name as an address to resolve.
std::optional<Mailbox> recipientMailbox(const MapiRecipDesc& r) {
  std::string address = r.lpszAddress ? r.lpszAddress : "";
  if (address.size() > 5 && strncasecmp(address.c_str(), "SMTP:", 5) == 0) address.erase(0, 5);
  if (address.empty()) return parseMailbox(text(r.lpszName));
  auto box = parseMailbox(toUtf8(address));
  if (box && box->name.empty()) box->name = text(r.lpszName);
  return box;
}

// ---- profile table ----

class ProfileTable final : public IMAPITable {
 public:
  // The table owns its rows as they were when it was made; a later change to the profile file does
  // not show in it.
  explicit ProfileTable(std::vector<Profile> rows) : rows_(std::move(rows)) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // Decide by the decremented value, not by reading refs_ again: one caller alone sees 0, and
    // after the delete the member is gone.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // The search includes the starting row, so with BOOKMARK_CURRENT a repeated call finds the same
  // row again until QueryRows moves past it. BOOKMARK_END starts behind the last row and so finds
  // nothing.
  HRESULT FindRow(LPSRestriction r, BOOKMARK origin, ULONG) override {
    size_t from = 0;
    if (origin == BOOKMARK_CURRENT)
      from = cursor_;
    else if (origin == BOOKMARK_END)
      from = rows_.size();
    else if (origin != BOOKMARK_BEGINNING)
      return MAPI_E_INVALID_PARAMETER;
    for (size_t i = from; i < rows_.size(); ++i) {
      // Starts as true because matches leaves it alone for a null restriction, which accepts any
      // row.
      bool match = true;
      const HRESULT hr = matches(r, rows_[i], match);
      if (FAILED(hr)) return hr;
      if (match) {
        cursor_ = i;
        return S_OK;
      }
    }
    return MAPI_E_NOT_FOUND;
  }

  HRESULT QueryRows(LONG count, ULONG, LPSRowSet* out) override {
    if (!out || count < 0) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    // The cursor stays at or below rows_.size(), so the subtraction cannot wrap. At the end n is 0
    // and the caller gets an empty set with S_OK, not an error.
    const size_t n = std::min<size_t>(static_cast<size_t>(count), rows_.size() - cursor_);
    // SRowSet already holds one SRow, so three rows need room for two more; the test for 0 keeps n
    // - 1 from wrapping.
    auto* set = static_cast<SRowSet*>(std::calloc(1, sizeof(SRowSet) + (n ? n - 1 : 0) * sizeof(SRow)));
    if (!set) return MAPI_E_NOT_ENOUGH_MEMORY;
    for (size_t i = 0; i < n; ++i) {
      const Profile& p = rows_[cursor_ + i];
      // One block: the two values, then the name.
      auto* block = static_cast<char*>(std::calloc(1, 2 * sizeof(SPropValue) + p.name.size() + 1));
      if (!block) {
        FreeProws(set);
        return MAPI_E_NOT_ENOUGH_MEMORY;
      }
      auto* props = reinterpret_cast<SPropValue*>(block);
      // The name sits behind the values in the row's own block, so freeing lpProps in FreeProws
      // releases it too.
      char* name = block + 2 * sizeof(SPropValue);
      std::memcpy(name, p.name.c_str(), p.name.size() + 1);
      props[0].ulPropTag = PR_DISPLAY_NAME;
      props[0].Value.lpszA = name;
      props[1].ulPropTag = PR_DEFAULT_PROFILE;
      props[1].Value.b = p.isDefault ? 1 : 0;
      set->aRow[i].cValues = 2;
      set->aRow[i].lpProps = props;
      // Counted up row by row, so that FreeProws, when a later allocation fails, frees just the
      // rows already filled.
      set->cRows = static_cast<ULONG>(i + 1);
    }
    // Moved after the last allocation, so a call that ran out of memory can be repeated from the
    // same row.
    cursor_ += n;
    *out = set;
    return S_OK;
  }

 private:
  // Private, so that the table cannot live on the stack or be deleted past its reference count.
  ~ProfileTable() = default;

  // Tests one row and writes match on success alone. Names are compared with case here, unlike in
  // findProfile, and a null string equals no name, so it matches every row under RELOP_NE.
  static HRESULT matches(LPSRestriction r, const Profile& p, bool& match) {
    if (!r) return S_OK;
    if (r->rt != RES_PROPERTY || !r->res.resProperty.lpProp) return MAPI_E_TOO_COMPLEX;
    const SPropertyRestriction& pr = r->res.resProperty;
    if (pr.relop != RELOP_EQ && pr.relop != RELOP_NE) return MAPI_E_TOO_COMPLEX;
    bool equal;
    if (pr.ulPropTag == PR_DEFAULT_PROFILE)
      equal = (pr.lpProp->Value.b != 0) == p.isDefault;
    else if (pr.ulPropTag == PR_DISPLAY_NAME)
      equal = pr.lpProp->Value.lpszA && p.name == pr.lpProp->Value.lpszA;
    else
      return MAPI_E_TOO_COMPLEX;
    match = pr.relop == RELOP_EQ ? equal : !equal;
    return S_OK;
  }

  std::vector<Profile> rows_;
  size_t cursor_ = 0;
  std::atomic<ULONG> refs_{1};
};

// Holds nothing but its count: each table is loaded afresh and keeps no reference to this object,
// so it may outlive it.
class ProfileAdmin final : public IProfAdmin {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetProfileTable(ULONG, LPMAPITABLE* table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = new (std::nothrow) ProfileTable(loadProfiles());
    return *table ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
  }

 private:
  ~ProfileAdmin() = default;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

MAPI_EXPORT HRESULT MAPIInitialize(LPVOID) {
  ++g_initCount;
  return S_OK;
}

MAPI_EXPORT void MAPIUninitialize() {
  int n = g_initCount.load();
  // Stops at 0. A plain decrement on a surplus call would leave -1, and the next MAPIInitialize
  // would only bring the count back to 0. A failed exchange reloads n, so the test runs on the
  // current value.
  while (n > 0 && !g_initCount.compare_exchange_weak(n, n - 1)) {
  }
}

MAPI_EXPORT HRESULT MAPIAdminProfiles(ULONG, LPPROFADMIN* admin) {
  if (!admin) return MAPI_E_INVALID_PARAMETER;
  *admin = nullptr;
  if (g_initCount.load() <= 0) return MAPI_E_NOT_INITIALIZED;
  *admin = new (std::nothrow) ProfileAdmin;
  return *admin ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
}

MAPI_EXPORT ULONG MAPIFreeBuffer(LPVOID buffer) {
  // Must stay the counterpart of the calloc calls in QueryRows; null is allowed.
  std::free(buffer);
  return 0;
}

MAPI_EXPORT void FreeProws(LPSRowSet rows) {
  if (!rows) return;
  for (ULONG i = 0; i < rows->cRows; ++i) MAPIFreeBuffer(rows->aRow[i].lpProps);
  MAPIFreeBuffer(rows);
}

MAPI_EXPORT ULONG MAPILogon(ULONG_PTR, LPSTR profileName, LPSTR password, FLAGS, ULONG, LPLHANDLE session) {
  if (!session) return MAPI_E_FAILURE;
  *session = 0;
  {
    Sessions& s = sessions();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An early refusal that spares the connection attempt. The lock ends with this block, since
    // logon below waits for the server and would hold up all other session calls.
    if (s.open.size() >= MAPI_MAX_SESSIONS) {
      logLine("logon refused: " + std::to_string(MAPI_MAX_SESSIONS) + " sessions are open already");
      return MAPI_E_TOO_MANY_SESSIONS;
    }
  }
  const std::string name = profileName ? profileName : "";
  // The file is read at each logon, so an edited profile counts from the next one.
  const auto profile = findProfile(loadProfiles(), name);
  if (!profile) {
    logLine(name.empty() ? "logon failed: there is no default mail profile in " + profileFile()
                         : "logon failed: there is no mail profile \"" + name + "\" in " + profileFile());
    return MAPI_E_LOGON_FAILURE;
  }
  auto conn = std::make_shared<SmtpConnection>(*profile, password ? password : "");
  const ULONG rc = conn->logon();
  if (rc != SUCCESS_SUCCESS) return rc;
  Sessions& s = sessions();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Count again, as other logons may have finished meanwhile: with 7 open, two callers can both
  // pass the first test, but one gets the last place and the other's connection is dropped.
  if (s.open.size() >= MAPI_MAX_SESSIONS) return MAPI_E_TOO_MANY_SESSIONS;
  const LHANDLE h = s.next++;
  s.open.emplace(h, std::move(conn));
  *session = h;
  return SUCCESS_SUCCESS;
}

MAPI_EXPORT ULONG MAPILogoff(LHANDLE session, ULONG_PTR, FLAGS, ULONG) {
  // Declared outside the locked block, so that the connection is closed after the mutex is
  // released. If a send still holds it, it closes when that send returns.
  std::shared_ptr<SmtpConnection> conn;
  {
    Sessions& s = sessions();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.open.find(session);
    if (it == s.open.end()) return MAPI_E_INVALID_SESSION;
    conn = std::move(it->second);
    s.open.erase(it);
  }
  return SUCCESS_SUCCESS;  // the connection says QUIT as it goes
}

MAPI_EXPORT ULONG MAPISendMail(LHANDLE session, ULONG_PTR, lpMapiMessage message, FLAGS, ULONG) {
  const auto conn = findSession(session);
  if (!conn) {
    logLine("send refused: not a session of this library");
    return MAPI_E_INVALID_SESSION;
  }
  if (!message) return MAPI_E_INVALID_MESSAGE;
  if (message->nFileCount != 0) {
    logLine("send refused: attachments are not supported");
    return MAPI_E_INVALID_MESSAGE;
  }
  if (message->nRecipCount == 0 || !message->lpRecips) {
    logLine("send refused: the message has no recipient");
    return MAPI_E_UNKNOWN_RECIPIENT;
  }
  if (message->nRecipCount > kMaxRecipients) {
    logLine("send refused: more than " + std::to_string(kMaxRecipients) + " recipients");
    return MAPI_E_TOO_MANY_RECIPIENTS;
  }
  Composed m;
  std::vector<std::string> envelope;
  // Every recipient is checked before anything is sent; one bad entry refuses the whole message.
  // Log lines count recipients from 1.
  for (ULONG i = 0; i < message->nRecipCount; ++i) {
    const MapiRecipDesc& r = message->lpRecips[i];
    // MAPI_ORIG is refused here as well; the sender comes from lpOriginator and the profile.
    if (r.ulRecipClass != MAPI_TO && r.ulRecipClass != MAPI_CC && r.ulRecipClass != MAPI_BCC) {
      logLine("send refused: recipient " + std::to_string(i + 1) + " is of class " + std::to_string(r.ulRecipClass));
      return MAPI_E_BAD_RECIPTYPE;
    }
    const auto box = recipientMailbox(r);
    if (!box) {
      logLine("send refused: recipient " + std::to_string(i + 1) + " \"" + headerText(text(r.lpszName)) +
              "\" is not an address (name@domain or Name <name@domain>)");
      return MAPI_E_UNKNOWN_RECIPIENT;
    }
    // All classes go into the envelope, but To and Cc alone into the header, so a Bcc recipient
    // gets the mail without being named in it.
    envelope.push_back(box->address);
    if (r.ulRecipClass == MAPI_TO) m.to.push_back(*box);
    if (r.ulRecipClass == MAPI_CC) m.cc.push_back(*box);
  }
  const Profile& p = conn->profile();
  // The caller chooses the display name alone; the address is the profile's, whatever address
  // lpOriginator carries.
  m.fromName = message->lpOriginator ? text(message->lpOriginator->lpszName) : std::string();
  m.fromAddress = p.sender;
  m.subject = text(message->lpszSubject);
  m.body = text(message->lpszNoteText);
  m.date = std::time(nullptr);
  m.messageId = newMessageId(p.sender);
  return conn->send(envelope, composeMessage(m));
}
