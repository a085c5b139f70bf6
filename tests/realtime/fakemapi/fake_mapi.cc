// A mail library of the tests in place of "MAPI32.DLL": logons always
// succeed, and each send answers the next result of "mapi_results.txt" in
// the program directory (one number a line; success once they run out).
// Every call is appended to "mapi_calls.txt" there.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mail/mapi.h"

namespace {
std::string dir() {
  const char* d = std::getenv("ZEV_PROGRAM_DIR");
  return d ? std::string(d) + "/" : std::string();
}
void note(const std::string& call) {
  std::ofstream out(dir() + "mapi_calls.txt", std::ios::app);
  out << call << "\n";
}
ULONG nextResult() {
  std::ifstream in(dir() + "mapi_results.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  in.close();
  if (lines.empty()) return SUCCESS_SUCCESS;
  const ULONG r = static_cast<ULONG>(std::stoul(lines.front()));
  std::ofstream out(dir() + "mapi_results.txt", std::ios::trunc);
  for (size_t i = 1; i < lines.size(); ++i) out << lines[i] << "\n";
  return r;
}
LHANDLE g_next = 1;
}  // namespace

extern "C" {
MAPI_API HRESULT MAPIInitialize(LPVOID) {
  note("initialize");
  return S_OK;
}
MAPI_API void MAPIUninitialize() { note("uninitialize"); }
MAPI_API ULONG MAPILogon(ULONG_PTR, LPSTR profile, LPSTR, FLAGS, ULONG, LPLHANDLE session) {
  *session = g_next++;
  note("logon " + std::string(profile ? profile : "") + " -> " + std::to_string(*session));
  return SUCCESS_SUCCESS;
}
MAPI_API ULONG MAPISendMail(LHANDLE session, ULONG_PTR, lpMapiMessage message, FLAGS, ULONG) {
  const ULONG r = nextResult();
  note("send on " + std::to_string(session) + " to " + std::string(message->lpRecips[0].lpszName) + ": " +
       std::to_string(r));
  return r;
}
MAPI_API ULONG MAPILogoff(LHANDLE session, ULONG_PTR, FLAGS, ULONG) {
  note("logoff " + std::to_string(session));
  return SUCCESS_SUCCESS;
}
}
