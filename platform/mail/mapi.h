#pragma once
// The messaging interface "MAPI32.DLL" (libMAPI32.so): simple MAPI for
// sending, and the profile administration that finds the default profile.
// The program loads it by name at run time and looks the entry points up;
// mail goes out over SMTP (libcurl) to a server that the user configures.
//
// Profiles live in "mail.ini" in the Windows directory (platform/base/
// dirs.h), one section per profile, keys without regard to case:
//
//   [Office]                      the profile's name
//   server   = smtp.example.com   SMTP host (required)
//   port     = 587                default 465 for smtps, else 587
//   security = starttls           starttls (STARTTLS required), smtps, or
//                                 none (plain text; loopback only when a
//                                 password is given)
//   user     = alice              the AUTH user name; empty: no AUTH
//   sender   = alice@example.com  envelope sender and From address (required)
//   ca       = /path/ca.pem       optional authority instead of the system's
//                                 (a relative path is in the Windows directory)
//   default  = yes                this is the default profile
//
// Lines beginning with ';' or '#' are comments. The password is never in
// the file: it is the one MAPILogon is given, kept in memory for the
// session only and never logged. A "password" key is ignored and a log
// line says so. A file that does not parse (a line outside a section, a
// line without '=', an unknown key or value, a section without server or
// sender, two sections of one name) gives no profiles at all, and one log
// line names the file's bad line.
//
// MAPILogon connects and authenticates (it sends NOOP), so a wrong password
// is a logon failure at once; the session keeps that connection and every
// MAPISendMail of the session reuses it while the server keeps it open
// (libcurl reconnects otherwise). Credentials are sent only over TLS or to
// a loopback server; certificates are always verified. Every wait is
// bounded: 5 s to connect, 5 s for each server reply, 20 s for a whole
// exchange.
//
// A message becomes one RFC 5322 text: From "<originator name>" <sender>,
// To, Subject, Date, Message-ID, a text/plain UTF-8 body (texts are taken
// as UTF-8 when they are valid UTF-8, else as Windows-1252) with CR LF line
// ends. A recipient is an address: its address field when set, else its
// name, either "local@domain" or "Name <local@domain>"; anything else is
// MAPI_E_UNKNOWN_RECIPIENT and nothing is sent. Line breaks in header texts
// become blanks, so no text can add a header.
//
// Log lines ("MAPI32: ...") go to the debugger output, or to the hook of
// platform::mail::setLogHook.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/scoped_hook.h"
#include "platform/storage/storage.h"  // HRESULT, S_OK, SUCCEEDED, FAILED
#include "platform/win32/types.h"

using ULONG_PTR = uintptr_t;
using FLAGS = ULONG;
using LHANDLE = ULONG_PTR;  // a session handle, pointer-sized
using LPLHANDLE = LHANDLE*;

// Results of the simple-MAPI calls.
constexpr ULONG SUCCESS_SUCCESS = 0;
constexpr ULONG MAPI_USER_ABORT = 1;
constexpr ULONG MAPI_E_FAILURE = 2;  // no connection, TLS or server failure
constexpr ULONG MAPI_E_LOGON_FAILURE = 3;
constexpr ULONG MAPI_E_INSUFFICIENT_MEMORY = 5;
constexpr ULONG MAPI_E_TOO_MANY_SESSIONS = 8;
constexpr ULONG MAPI_E_TOO_MANY_RECIPIENTS = 10;
constexpr ULONG MAPI_E_UNKNOWN_RECIPIENT = 14;
constexpr ULONG MAPI_E_BAD_RECIPTYPE = 15;
constexpr ULONG MAPI_E_INVALID_MESSAGE = 17;
constexpr ULONG MAPI_E_INVALID_SESSION = 19;

// Flags.
constexpr FLAGS MAPI_LOGON_UI = 0x1;     // ignored: there is no logon dialog
constexpr FLAGS MAPI_NEW_SESSION = 0x2;  // every logon opens a new session anyway
constexpr FLAGS MAPI_UNREAD = 0x1;       // message flag, accepted

// Recipient classes.
constexpr ULONG MAPI_ORIG = 0;
constexpr ULONG MAPI_TO = 1;
constexpr ULONG MAPI_CC = 2;
constexpr ULONG MAPI_BCC = 3;

// At most this many sessions are open at once.
constexpr int MAPI_MAX_SESSIONS = 8;

struct MapiRecipDesc {
  ULONG ulReserved;
  ULONG ulRecipClass;  // MAPI_ORIG, MAPI_TO, MAPI_CC, MAPI_BCC
  LPSTR lpszName;      // display name, or an address to resolve
  LPSTR lpszAddress;   // address; may be null
  ULONG ulEIDSize;     // entry ids are not used
  LPVOID lpEntryID;
};
using lpMapiRecipDesc = MapiRecipDesc*;

struct MapiFileDesc {
  ULONG ulReserved;
  FLAGS flFlags;
  ULONG nPosition;
  LPSTR lpszPathName;
  LPSTR lpszFileName;
  LPVOID lpFileType;
};
using lpMapiFileDesc = MapiFileDesc*;

struct MapiMessage {
  ULONG ulReserved;
  LPSTR lpszSubject;
  LPSTR lpszNoteText;
  LPSTR lpszMessageType;
  LPSTR lpszDateReceived;
  LPSTR lpszConversationID;
  FLAGS flFlags;
  lpMapiRecipDesc lpOriginator;  // its name goes into From; may be null
  ULONG nRecipCount;
  lpMapiRecipDesc lpRecips;
  ULONG nFileCount;  // attachments are refused (MAPI_E_INVALID_MESSAGE)
  lpMapiFileDesc lpFiles;
};
using lpMapiMessage = MapiMessage*;

// Results of the profile administration.
constexpr HRESULT MAPI_E_CALL_FAILED = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT MAPI_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010Fu);
constexpr HRESULT MAPI_E_TOO_COMPLEX = static_cast<HRESULT>(0x80040117u);
constexpr HRESULT MAPI_E_NOT_INITIALIZED = static_cast<HRESULT>(0x80040605u);

// Property tags: the profile table's two columns, in this order.
constexpr ULONG PT_STRING8 = 0x001E;
constexpr ULONG PT_BOOLEAN = 0x000B;
constexpr ULONG PR_DISPLAY_NAME = 0x3001001E;
constexpr ULONG PR_DEFAULT_PROFILE = 0x3D04000B;

struct SPropValue {
  ULONG ulPropTag;
  ULONG dwAlignPad;
  union {
    uint16_t b;  // PT_BOOLEAN: nonzero is true
    LONG l;
    LPSTR lpszA;  // PT_STRING8
    int64_t li;
  } Value;
};
using LPSPropValue = SPropValue*;

struct SRow {
  ULONG ulAdrEntryPad;
  ULONG cValues;
  LPSPropValue lpProps;
};

struct SRowSet {
  ULONG cRows;
  SRow aRow[1];  // cRows rows
};
using LPSRowSet = SRowSet*;

// Restrictions: a property compared with a value (RES_PROPERTY with
// RELOP_EQ or RELOP_NE); others answer MAPI_E_TOO_COMPLEX.
constexpr ULONG RES_PROPERTY = 4;
constexpr ULONG RELOP_EQ = 4;
constexpr ULONG RELOP_NE = 5;

struct SPropertyRestriction {
  ULONG relop;
  ULONG ulPropTag;
  LPSPropValue lpProp;
};

struct SRestriction {
  ULONG rt;
  union {
    SPropertyRestriction resProperty;
  } res;
};
using LPSRestriction = SRestriction*;

using BOOKMARK = ULONG;
constexpr BOOKMARK BOOKMARK_BEGINNING = 0;
constexpr BOOKMARK BOOKMARK_CURRENT = 1;
constexpr BOOKMARK BOOKMARK_END = 2;

// A table of rows with a cursor. FindRow moves the cursor to the first row
// at or after the bookmark that meets the restriction (any row when null),
// or answers MAPI_E_NOT_FOUND and leaves it. QueryRows hands out up to
// `count` rows from the cursor (free them with FreeProws) and moves past.
class IMAPITable {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT FindRow(LPSRestriction restriction, BOOKMARK origin, ULONG flags) = 0;
  virtual HRESULT QueryRows(LONG count, ULONG flags, LPSRowSet* rows) = 0;

 protected:
  ~IMAPITable() = default;
};
using LPMAPITABLE = IMAPITable*;

// The profile administration: GetProfileTable gives the table of profiles
// as mail.ini holds them when it is called, one row per profile.
class IProfAdmin {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetProfileTable(ULONG flags, LPMAPITABLE* table) = 0;

 protected:
  ~IProfAdmin() = default;
};
using LPPROFADMIN = IProfAdmin*;

// The entry points, by the names the program looks up.
#define MAPI_API __attribute__((visibility("default")))
extern "C" {
// Counted: the profile administration needs one call more than
// MAPIUninitialize calls. The argument is ignored.
MAPI_API HRESULT MAPIInitialize(LPVOID init);
MAPI_API void MAPIUninitialize();
MAPI_API HRESULT MAPIAdminProfiles(ULONG flags, LPPROFADMIN* admin);
MAPI_API void FreeProws(LPSRowSet rows);
MAPI_API ULONG MAPIFreeBuffer(LPVOID buffer);

// An empty or null profile name takes the default profile, else the first.
// Window handles and reserved values are ignored.
MAPI_API ULONG MAPILogon(ULONG_PTR uiParam, LPSTR profile, LPSTR password, FLAGS flags, ULONG reserved,
                LPLHANDLE session);
MAPI_API ULONG MAPISendMail(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message, FLAGS flags, ULONG reserved);
MAPI_API ULONG MAPILogoff(LHANDLE session, ULONG_PTR uiParam, FLAGS flags, ULONG reserved);
}

// The function types, for GetProcAddress.
using LPMAPIINITIALIZE = HRESULT (*)(LPVOID);
using LPMAPIUNINITIALIZE = void (*)();
using LPMAPIADMINPROFILES = HRESULT (*)(ULONG, LPPROFADMIN*);
using LPFREEPROWS = void (*)(LPSRowSet);
using LPMAPILOGON = ULONG (*)(ULONG_PTR, LPSTR, LPSTR, FLAGS, ULONG, LPLHANDLE);
using LPMAPISENDMAIL = ULONG (*)(LHANDLE, ULONG_PTR, lpMapiMessage, FLAGS, ULONG);
using LPMAPILOGOFF = ULONG (*)(LHANDLE, ULONG_PTR, FLAGS, ULONG);

namespace platform::mail {

// Where the log lines go instead of the debugger output (null: back there).
using LogHook = std::function<void(const std::string& line)>;
MAPI_API LogHook setLogHook(LogHook hook);
using ScopedLogHook = platform::ScopedHook<&setLogHook, LogHook>;

}  // namespace platform::mail
