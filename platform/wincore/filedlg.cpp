// The file dialog of GetOpenFileName and GetSaveFileName: folders and files
// of the current folder with the type filter, drives of the path policy,
// hooks and templates, and the checks of the OFN_* flags.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/base/path.h"
#include "platform/win32/fileapi.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/controls_impl.h"

namespace platform::commdlg {

// Kept per thread: runFileDialog clears it on entry, so after a FALSE a value of 0 means that the
// user closed the dialog without a file, and any other value names the failure.
thread_local DWORD lastError = 0;

void setLastError(DWORD code) { lastError = code; }

}  // namespace platform::commdlg

namespace {

using platform::commdlg::lastError;
namespace fs = std::filesystem;

// State of one running dialog. It lives on the stack of runFileDialog, and the window map only
// points to it, so it must outlast the window's messages. The caller's record is used in place,
// not copied.
struct FileDlg {
  OPENFILENAME* ofn = nullptr;
  bool save = false;
  std::string dir;      // absolute, native
  std::string pattern;  // "*.cht;*.tpl"
  // Description and pattern pairs, in the order of the entries in the type box, so that a selected
  // index can be used here directly.
  std::vector<std::pair<std::string, std::string>> filters;
  int filterBase = 1;  // nFilterIndex of filters[0]
  UINT okMsg = 0;
  UINT selMsg = 0;
  UINT helpMsg = 0;
  // Set by accept when the result does not fit the caller's buffer. The dialog then ends as if
  // cancelled, and lastError tells the two apart.
  bool failed = false;
};

// Guards the map only, not the FileDlg objects. It is not recursive, so no window message may be
// sent while it is held: the dialog procedure would come back through stateOf.
std::mutex mapMutex;
std::map<HWND, FileDlg*>& running() {
  static auto* m = new std::map<HWND, FileDlg*>;
  return *m;
}

// Null before WM_INITDIALOG has registered the window and after WM_NCDESTROY has removed it.
// Messages outside that span are left to the default handling.
FileDlg* stateOf(HWND h) {
  std::lock_guard lk(mapMutex);
  auto it = running().find(h);
  return it == running().end() ? nullptr : it->second;
}

bool hasWild(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// "  a.txt " gives b = 2 and a last index of 6, so 5 characters are kept. Text of blanks only
// returns empty before the subtraction could use npos.
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Works on the text alone, so ".." is folded without following links: "/a/b/../c/" becomes "/a/c".
// The root keeps its slash, and an empty name means the current directory.
std::string absoluteDir(const std::string& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p.empty() ? fs::path(".") : fs::path(p), ec);
  std::string s = a.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string cwd() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

// A name typed or chosen, against the current folder, as the file system
// has it (case looked up).
std::string resolveAgainst(const std::string& dir, const std::string& name) {
  const std::string joined = platform::path::isAbsolute(name) ? name : platform::path::join(dir, name);
  return platform::path::resolve(joined);
}

// Serves list boxes and combo boxes alike, as the caller passes the matching pair of messages. A
// negative length (no such item) gives an empty string. The buffer has one byte more for the
// terminator, which the final resize drops.
std::string itemText(HWND list, int i, UINT lenMsg, UINT getMsg) {
  const auto n = static_cast<int>(SendMessage(list, lenMsg, static_cast<WPARAM>(i), 0));
  if (n < 0) return {};
  std::string s(static_cast<size_t>(n) + 1, '\0');
  SendMessage(list, getMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

// Refills both lists from f.dir and f.pattern, so callers set these first. A caller's template may
// leave out either list.
void listFolder(HWND h, FileDlg& f) {
  SetDlgItemText(h, stc1, f.dir.c_str());
  if (HWND files = GetDlgItem(h, lst1)) {
    // Redrawing is off while the entries are replaced, so the list is painted once at the end.
    SendMessage(files, WM_SETREDRAW, FALSE, 0);
    SendMessage(files, LB_RESETCONTENT, 0, 0);
    const std::string spec = platform::path::join(f.dir, f.pattern.empty() ? "*.*" : f.pattern);
    SendMessage(files, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>(spec.c_str()));
    SendMessage(files, WM_SETREDRAW, TRUE, 0);
  }
  if (HWND folders = GetDlgItem(h, lst2)) {
    SendMessage(folders, LB_RESETCONTENT, 0, 0);
    const std::string spec = platform::path::join(f.dir, "*");
    // DDL_EXCLUSIVE keeps ordinary files out. The type pattern is not used here, so all folders
    // stay reachable whatever filter is chosen.
    SendMessage(folders, LB_DIR, DDL_DIRECTORY | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>(spec.c_str()));
  }
}

// The target is checked before f.dir is touched: a folder that is gone or not a directory gives a
// beep and leaves the current folder and its lists as they were.
void changeFolder(HWND h, FileDlg& f, const std::string& to) {
  const std::string next = absoluteDir(to);
  if (!platform::path::isDirectory(next)) {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  f.dir = next;
  listFolder(h, f);
}

// Opens entry i of the folder list ("[name]", "[..]").
void openFolderEntry(HWND h, FileDlg& f, int i) {
  std::string e = itemText(GetDlgItem(h, lst2), i, LB_GETTEXTLEN, LB_GETTEXT);
  // "[sub]" becomes "sub". "[..]" becomes "..", which absoluteDir folds in changeFolder, so from
  // "/a/b" the dialog goes to "/a".
  if (e.size() >= 2 && e.front() == '[' && e.back() == ']') e = e.substr(1, e.size() - 2);
  changeFolder(h, f, platform::path::join(f.dir, e));
}

// True only when a hook is enabled and answered nonzero, which callers take as "handled" or
// "refused". The full answer goes to *answer for callers that must pass it on.
bool callHook(HWND h, FileDlg& f, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR* answer = nullptr) {
  if (!(f.ofn->Flags & OFN_ENABLEHOOK) || !f.ofn->lpfnHook) return false;
  const UINT_PTR r = f.ofn->lpfnHook(h, msg, wp, lp);
  if (answer) *answer = r;
  return r != 0;
}

// Cuts the text to size - 1 bytes, so the result is terminated even when it does not fit. A
// missing or empty buffer is skipped, which makes lpstrFileTitle optional.
void copyOut(char* buf, DWORD size, const std::string& s) {
  if (!buf || size == 0) return;
  const size_t n = std::min<size_t>(s.size(), size - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = '\0';
}

// Fills the record for the chosen path(s); false when the buffer is too
// small (its first two bytes then give the size needed).
bool fillRecord(FileDlg& f, const std::string& dir, const std::vector<std::string>& names) {
  OPENFILENAME& o = *f.ofn;
  std::string out;
  WORD offset, ext = 0;
  // For "/data" and "a.txt" the result is "/data/a.txt" of 11 characters: the name starts at 11 -
  // 5 = 6, and the extension at 6 + 1 + 1 = 8, just after the dot. A name without a dot leaves ext
  // at 0.
  if (names.size() == 1) {
    out = platform::path::join(dir, names[0]);
    offset = static_cast<WORD>(out.size() - names[0].size());
    const size_t dot = names[0].rfind('.');
    if (dot != std::string::npos) ext = static_cast<WORD>(offset + dot + 1);
  } else {
    // Several names follow the folder, separated by blanks: "/data a.txt b.txt" with an offset of
    // 6, the first name. The extension offset stays 0, as there is no single file to describe.
    out = dir;
    offset = static_cast<WORD>(dir.size() + 1);
    for (const std::string& n : names) out += " " + n;
  }
  // The terminator counts, so an 11-character path needs 12 bytes. The size is stored in 16 bits
  // and capped at 65535; memcpy is used because a char buffer need not be aligned for a 16-bit
  // write. Offsets and titles are left alone on this path.
  if (!o.lpstrFile || out.size() + 1 > o.nMaxFile) {
    if (o.lpstrFile && o.nMaxFile >= 2) {
      const auto need = static_cast<uint16_t>(std::min<size_t>(out.size() + 1, 0xFFFF));
      std::memcpy(o.lpstrFile, &need, sizeof need);
    }
    lastError = FNERR_BUFFERTOOSMALL;
    return false;
  }
  copyOut(o.lpstrFile, o.nMaxFile, out);
  o.nFileOffset = offset;
  o.nFileExtension = ext;
  if (names.size() == 1) copyOut(o.lpstrFileTitle, o.nMaxFileTitle, names[0]);
  // The extensions are compared without the dot and without regard to case, so "A.TXT" with a
  // default of "txt" does not raise the flag.
  if (o.lpstrDefExt && names.size() == 1 && ext && platform::path::extension(names[0]).size() > 1) {
    const std::string have = platform::path::extension(names[0]).substr(1);
    if (!platform::path::equalNoCase(have, o.lpstrDefExt)) o.Flags |= OFN_EXTENSIONDIFFERENT;
  }
  return true;
}

// Ends the dialog with the chosen names. The record is completed first, with path, filter index
// and read-only flag, because the hook gets it with the okMsg call and may read any of it. A
// refusal leaves the dialog open with the record already filled.
void accept(HWND h, FileDlg& f, const std::string& dir, const std::vector<std::string>& names) {
  if (!fillRecord(f, dir, names)) {
    f.failed = true;
    EndDialog(h, IDCANCEL);
    return;
  }
  if (HWND types = GetDlgItem(h, cmb1)) {
    const auto i = static_cast<int>(SendMessage(types, CB_GETCURSEL, 0, 0));
    // Turns the list position back into the caller's numbering: the first entry gives 1 normally,
    // and 0 when a custom filter stands in front.
    if (i >= 0) f.ofn->nFilterIndex = static_cast<DWORD>(i + f.filterBase);
  }
  if (HWND ro = GetDlgItem(h, chx1)) {
    if (SendMessage(ro, BM_GETCHECK, 0, 0) == BST_CHECKED) f.ofn->Flags |= OFN_READONLY;
    else f.ofn->Flags &= ~OFN_READONLY;
  }
  // The hook may still refuse the name.
  if (f.okMsg && callHook(h, f, f.okMsg, 0, reinterpret_cast<LPARAM>(f.ofn))) return;
  // The current directory belongs to the whole process, so this also changes how other threads
  // resolve relative paths. It is reached only after the hook has agreed.
  if (!(f.ofn->Flags & OFN_NOCHANGEDIR) && chdir(dir.c_str()) != 0) {
    // The folder was just listed; if it went away the name is still given.
  }
  EndDialog(h, IDOK);
}

void say(HWND h, FileDlg& f, const std::string& text, UINT style) {
  const char* title = f.ofn->lpstrTitle ? f.ofn->lpstrTitle : (f.save ? "Save As" : "Open");
  MessageBox(h, text.c_str(), title, style);
}

// Decides what OK means, and the first match wins: several chosen files, a chosen folder, an empty
// name, a pattern, a typed folder, and last a file name. Only the first and the last can end the
// dialog; the others update it or beep and return.
void onOk(HWND h, FileDlg& f) {
  HWND files = GetDlgItem(h, lst1);
  // Several files chosen in the list.
  if (files && (f.ofn->Flags & OFN_ALLOWMULTISELECT) && !f.save) {
    const auto n = static_cast<int>(SendMessage(files, LB_GETSELCOUNT, 0, 0));
    // One chosen file, none, or an error from a single-selection list all go on to the name field,
    // which the selection handler has filled. These names come from the listing itself, so the
    // existence checks below are not run for them.
    if (n > 1) {
      std::vector<int> sel(static_cast<size_t>(n));
      SendMessage(files, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(sel.data()));
      std::vector<std::string> names;
      for (int i : sel) names.push_back(itemText(files, i, LB_GETTEXTLEN, LB_GETTEXT));
      accept(h, f, f.dir, names);
      return;
    }
  }
  char buf[1024] = {};
  GetDlgItemText(h, edt1, buf, sizeof buf);
  const std::string typed = trim(buf);
  // A folder chosen in the folder list opens, unless a name or another
  // pattern was typed (a hidden name field counts as untouched, as in a
  // folder picker).
  if (HWND folders = GetDlgItem(h, lst2)) {
    const auto i = static_cast<int>(SendMessage(folders, LB_GETCURSEL, 0, 0));
    HWND name = GetDlgItem(h, edt1);
    const bool nameShown = name && (GetWindowLong(name, GWL_STYLE) & WS_VISIBLE);
    // The field shows the pattern until a name is typed or chosen, so text equal to f.pattern
    // counts as no input.
    if (i >= 0 && (!nameShown || typed.empty() || typed == f.pattern)) {
      openFolderEntry(h, f, i);
      return;
    }
  }
  if (typed.empty()) {
    MessageBeep(0);
    return;
  }
  if (hasWild(typed)) {
    // A pattern lists those files (in its folder, when it names one).
    const std::string folder = platform::path::directory(typed);
    // Must come before f.pattern changes only in effect on the first listing; the second listing
    // below shows the new pattern. If the folder cannot be opened, the pattern is applied to the
    // current one.
    if (!folder.empty()) changeFolder(h, f, resolveAgainst(f.dir, folder));
    f.pattern = platform::path::fileName(typed);
    listFolder(h, f);
    return;
  }
  std::string full = resolveAgainst(f.dir, typed);
  if (platform::path::isDirectory(full)) {
    changeFolder(h, f, full);
    // The typed folder has been used up. Showing the pattern again makes the field count as
    // untouched for the next OK.
    SetDlgItemText(h, edt1, f.pattern.c_str());
    return;
  }
  std::string name = platform::path::fileName(full);
  // With a default of "txt", typing "report" gives "report.txt", but only when no "report" exists
  // and the name has no extension. The longer name is resolved again, so that its case is looked
  // up too.
  if (!platform::path::exists(full) && f.ofn->lpstrDefExt && *f.ofn->lpstrDefExt &&
      platform::path::extension(name).empty()) {
    const std::string withExt = resolveAgainst(f.dir, typed + "." + f.ofn->lpstrDefExt);
    full = withExt;
    name = platform::path::fileName(full);
  }
  // A typed path may lead elsewhere than the listed folder. This folder, not f.dir, goes to
  // accept, so the returned path and the directory change follow what was typed.
  const std::string folder = platform::path::directory(full).empty() ? f.dir : absoluteDir(platform::path::directory(full));
  if (name.empty() || name.find_first_of("<>|\"") != std::string::npos) {
    say(h, f, typed + "\nThe file name is not valid.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // OFN_NOVALIDATE lifts only the folder check; the character check above applies in any case.
  const bool validate = !(f.ofn->Flags & OFN_NOVALIDATE);
  if (validate && !platform::path::isDirectory(folder)) {
    say(h, f, typed + "\nThe path does not exist.\nCheck the path and try again.", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const bool exists = platform::path::exists(full);
  if (!f.save) {
    // This comes before the create prompt: with both flags set a missing file is refused and no
    // question is asked.
    if (!exists && (f.ofn->Flags & OFN_FILEMUSTEXIST)) {
      say(h, f, name + "\nFile not found.\nPlease verify the correct file name was given.", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if (!exists && (f.ofn->Flags & OFN_CREATEPROMPT)) {
      if (MessageBox(h, (name + "\nThis file does not exist.\nDo you want to create it?").c_str(),
                     f.ofn->lpstrTitle ? f.ofn->lpstrTitle : "Open", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    }
  } else if (exists && (f.ofn->Flags & OFN_OVERWRITEPROMPT)) {
    if (MessageBox(h, (name + " already exists.\nDo you want to replace it?").c_str(),
                   f.ofn->lpstrTitle ? f.ofn->lpstrTitle : "Save As", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return;
  }
  // A message box runs its own message loop, in which the dialog may have been destroyed. Its
  // controls must not be used after that.
  if (!IsWindow(h)) return;
  accept(h, f, folder, {name});
}

// Reads the caller's filters into f.filters, fills the type box in the same order and picks the
// starting pattern. initDialog relies on it to set f.pattern before anything is listed.
void fillTypes(HWND h, FileDlg& f) {
  HWND types = GetDlgItem(h, cmb1);
  const OPENFILENAME& o = *f.ofn;
  f.filters.clear();
  f.filterBase = 1;
  // The custom filter is a description followed by its pattern, each with its own terminator. It
  // takes position 0, so filterBase becomes 0 and an nFilterIndex of 0 selects it.
  if (o.lpstrCustomFilter && *o.lpstrCustomFilter) {
    const char* d = o.lpstrCustomFilter;
    const char* p = d + std::strlen(d) + 1;
    f.filters.emplace_back(d, p);
    f.filterBase = 0;
  }
  // The list is a run of terminated strings, description then pattern, and an empty description
  // ends it: "Text", "*.txt", "All", "*.*" makes two entries.
  for (const char* p = o.lpstrFilter; p && *p;) {
    std::string desc = p;
    p += desc.size() + 1;
    std::string pat = *p ? p : "*.*";
    p += std::strlen(p) + 1;
    f.filters.emplace_back(desc, pat);
  }
  if (types) {
    SendMessage(types, CB_RESETCONTENT, 0, 0);
    for (auto& [d, p] : f.filters) SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.c_str()));
  }
  // An nFilterIndex of 2 with a base of 1 selects entry 1. With that base an index of 0 gives -1,
  // and like a number past the end it falls back to the first entry.
  int index = static_cast<int>(o.nFilterIndex) - f.filterBase;
  if (index < 0 || index >= static_cast<int>(f.filters.size())) index = 0;
  if (!f.filters.empty()) {
    f.pattern = f.filters[static_cast<size_t>(index)].second;
    if (types) SendMessage(types, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  } else {
    f.pattern = "*.*";
  }
}

void fillDrives(HWND h) {
  HWND drives = GetDlgItem(h, cmb2);
  if (!drives) return;
  SendMessage(drives, CB_RESETCONTENT, 0, 0);
  // DDL_EXCLUSIVE leaves drives alone in the box, as entries like "[-c-]", the form that the cmb2
  // case takes apart.
  SendMessage(drives, CB_DIR, DDL_DRIVES | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>("*"));
  SendMessage(drives, CB_SETCURSEL, 0, 0);
}

// Fills the dialog from the caller's record. The folder and the pattern must both be settled
// before listFolder runs, so that call comes after the filters and the initial name.
void initDialog(HWND h, FileDlg& f) {
  OPENFILENAME& o = *f.ofn;
  std::string initialName = o.lpstrFile ? std::string(o.lpstrFile) : std::string();
  // The caller's initial folder is tried first, then the folder part of the initial file name.
  // Each is used only if it is an existing directory.
  std::string start;
  if (o.lpstrInitialDir && *o.lpstrInitialDir) start = platform::path::resolve(o.lpstrInitialDir);
  if ((start.empty() || !platform::path::isDirectory(start)) && !initialName.empty() &&
      !platform::path::directory(initialName).empty()) {
    start = platform::path::resolve(platform::path::directory(initialName));
  }
  // Without a folder of the caller's: the system directory, as the platform's
  // own dialogs start there.
  if (start.empty() || !platform::path::isDirectory(start)) {
    char system[4096] = {};
    // The call returns 0 on failure and the size needed when the buffer is too small, so only a
    // value between these means that the buffer holds a path.
    const UINT n = GetSystemDirectory(system, sizeof system);
    start = n > 0 && n < sizeof system && platform::path::isDirectory(system) ? std::string(system) : cwd();
  }
  f.dir = absoluteDir(start);
  fillTypes(h, f);
  const std::string shownName = platform::path::fileName(initialName);
  // Wildcards in the initial name win over the pattern that fillTypes has just taken from the
  // filter, so this has to follow it.
  if (hasWild(shownName)) {
    f.pattern = shownName;
    SetDlgItemText(h, edt1, shownName.c_str());
  } else {
    SetDlgItemText(h, edt1, shownName.empty() ? f.pattern.c_str() : shownName.c_str());
  }
  fillDrives(h);
  listFolder(h, f);
  if (o.Flags & OFN_HIDEREADONLY) {
    if (HWND ro = GetDlgItem(h, chx1)) ShowWindow(ro, SW_HIDE);
  } else if (HWND ro = GetDlgItem(h, chx1)) {
    SendMessage(ro, BM_SETCHECK, (o.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  if (!(o.Flags & OFN_SHOWHELP))
    if (HWND help = GetDlgItem(h, pshHelp)) ShowWindow(help, SW_HIDE);
  // The caller's title wins. Without one, a caller's template keeps its own caption, and only the
  // built-in layout gets a standard one.
  if (o.lpstrTitle) SetWindowText(h, o.lpstrTitle);
  else if (!(o.Flags & OFN_ENABLETEMPLATE)) SetWindowText(h, f.save ? "Save As" : "Open");
}

// Ties the window to its FileDlg at WM_INITDIALOG, finds it again for later messages and lets go
// at WM_NCDESTROY. In between the hook sees each message first, and what it handles goes no
// further.
INT_PTR fileDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto* f = reinterpret_cast<FileDlg*>(lp);
    {
      std::lock_guard lk(mapMutex);
      // Registered before initDialog because filling the controls can send notifications back
      // here, and those need stateOf. The inner block releases the lock first for the same reason.
      running()[h] = f;
    }
    initDialog(h, *f);
    // The hook gets the caller's record as lParam, not the FileDlg. An answer of 0 means that it
    // has placed the focus itself; FALSE is returned in both cases, so the dialog manager does not
    // move it.
    UINT_PTR r = 1;
    if ((f->ofn->Flags & OFN_ENABLEHOOK) && f->ofn->lpfnHook)
      r = f->ofn->lpfnHook(h, WM_INITDIALOG, wp, reinterpret_cast<LPARAM>(f->ofn));
    // The focus starts in the name.
    if (r) {
      if (HWND name = GetDlgItem(h, edt1)) {
        SetFocus(name);
        SendMessage(name, EM_SETSEL, 0, -1);
      }
    }
    return FALSE;
  }
  FileDlg* f = stateOf(h);
  if (!f) return FALSE;
  if (msg == WM_NCDESTROY) {
    // The hook gets its last message while the state is still registered and the lock is free,
    // since it may send messages to the dialog.
    callHook(h, *f, msg, wp, lp);
    std::lock_guard lk(mapMutex);
    running().erase(h);
    return FALSE;
  }
  UINT_PTR answer = 0;
  if (callHook(h, *f, msg, wp, lp, &answer)) {
    // A dialog procedure's return value only says whether the message was handled. The hook's own
    // result has to travel in DWLP_MSGRESULT.
    SetWindowLongPtr(h, DWLP_MSGRESULT, static_cast<LONG_PTR>(answer));
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wp);
  const WORD code = HIWORD(wp);
  switch (id) {
    case IDOK:
      onOk(h, *f);
      return TRUE;
    case IDCANCEL:
      EndDialog(h, IDCANCEL);
      return TRUE;
    case IDABORT:
      // A hook ends the dialog this way (it posts the command): no file.
      EndDialog(h, IDABORT);
      return TRUE;
    case pshHelp:
      if (f->helpMsg && IsWindow(f->ofn->hwndOwner))
        SendMessage(f->ofn->hwndOwner, f->helpMsg, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(f->ofn));
      return TRUE;
    case lst1: {
      HWND files = GetDlgItem(h, lst1);
      if (!files) return FALSE;
      if (code == LBN_SELCHANGE) {
        std::string shown;
        // Asks the control for its style rather than the OFN flags, as a template may define
        // either kind of list. Several names are shown joined by blanks.
        if (GetWindowLong(files, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
          const auto n = static_cast<int>(SendMessage(files, LB_GETSELCOUNT, 0, 0));
          std::vector<int> sel(static_cast<size_t>(std::max(0, n)));
          if (n > 0) SendMessage(files, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(sel.data()));
          for (int i : sel) shown += (shown.empty() ? "" : " ") + itemText(files, i, LB_GETTEXTLEN, LB_GETTEXT);
        } else {
          const auto i = static_cast<int>(SendMessage(files, LB_GETCURSEL, 0, 0));
          if (i >= 0) shown = itemText(files, i, LB_GETTEXTLEN, LB_GETTEXT);
        }
        if (!shown.empty()) SetDlgItemText(h, edt1, shown.c_str());
        const auto caret = static_cast<int>(SendMessage(files, LB_GETCARETINDEX, 0, 0));
        // Sent after the name field is updated, so the hook already finds the new text there. The
        // item with the caret goes in the low word.
        if (f->selMsg) callHook(h, *f, f->selMsg, lst1, MAKELPARAM(caret, 0));
      } else if (code == LBN_DBLCLK) {
        onOk(h, *f);
      }
      return TRUE;
    }
    case lst2:
      if (code == LBN_DBLCLK) {
        const auto i = static_cast<int>(SendDlgItemMessage(h, lst2, LB_GETCURSEL, 0, 0));
        if (i >= 0) openFolderEntry(h, *f, i);
      }
      return TRUE;
    case cmb1:
      if (code == CBN_SELCHANGE) {
        const auto i = static_cast<int>(SendDlgItemMessage(h, cmb1, CB_GETCURSEL, 0, 0));
        // Box positions index f.filters directly, so a template's type box must not sort its
        // entries.
        if (i >= 0 && i < static_cast<int>(f->filters.size())) {
          f->pattern = f->filters[static_cast<size_t>(i)].second;
          char buf[512] = {};
          GetDlgItemText(h, edt1, buf, sizeof buf);
          // A name the user has typed survives a change of type; only an empty field or an old
          // pattern is replaced.
          if (!*buf || hasWild(buf)) SetDlgItemText(h, edt1, f->pattern.c_str());
          listFolder(h, *f);
        }
      }
      return TRUE;
    case cmb2:
      if (code == CBN_SELCHANGE) {
        HWND drives = GetDlgItem(h, cmb2);
        const auto i = static_cast<int>(SendMessage(drives, CB_GETCURSEL, 0, 0));
        if (i >= 0) {
          const std::string e = itemText(drives, i, CB_GETLBTEXTLEN, CB_GETLBTEXT);
          // A drive entry such as "[-c-]" has 5 characters with the letter at index 2, which gives
          // "c:/" for toNative. Entries of another shape are ignored.
          if (e.size() == 5 && e[1] == '-') changeFolder(h, *f, platform::path::toNative(std::string(1, e[2]) + ":/"));
        }
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// The built-in layout, in dialog units.
platform::res::DialogTemplate builtInTemplate(bool multi) {
  using platform::res::DialogControl;
  platform::res::DialogTemplate t;
  t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_3DLOOK;
  t.x = 36;
  t.y = 24;
  t.cx = 264;
  t.cy = 134;
  t.pointSize = 8;
  t.face = "MS Sans Serif";
  const DWORD child = WS_CHILD | WS_VISIBLE;
  // Adds the child and visible styles to each control. The identifiers passed in are the ones the
  // handlers above look up, so a caller's template must use the same ones for the parts it wants
  // to work.
  auto add = [&](const char* cls, int id, const char* text, int x, int y, int cx, int cy, DWORD style) {
    DialogControl c;
    c.className = cls;
    c.id = id;
    c.text = text;
    c.x = static_cast<int16_t>(x);
    c.y = static_cast<int16_t>(y);
    c.cx = static_cast<int16_t>(cx);
    c.cy = static_cast<int16_t>(cy);
    c.style = child | style;
    t.controls.push_back(c);
  };
  add("Static", stc3, "File &name:", 6, 6, 76, 9, SS_LEFT | WS_GROUP);
  add("Edit", edt1, "", 6, 16, 90, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP);
  add("ListBox", lst1, "", 6, 32, 90, 68,
      LBS_SORT | LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP | (multi ? LBS_EXTENDEDSEL : 0));
  add("Static", -1, "&Folders:", 110, 6, 96, 9, SS_LEFT | WS_GROUP);
  add("Static", stc1, "", 110, 16, 96, 9, SS_LEFTNOWORDWRAP | SS_NOPREFIX | WS_GROUP);
  add("ListBox", lst2, "", 110, 32, 92, 68, LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP);
  add("Static", stc2, "List files of &type:", 6, 104, 90, 9, SS_LEFT | WS_GROUP);
  add("ComboBox", cmb1, "", 6, 114, 90, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
  add("Static", stc4, "Dri&ves:", 110, 104, 92, 9, SS_LEFT | WS_GROUP);
  add("ComboBox", cmb2, "", 110, 114, 92, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
  add("Button", IDOK, "OK", 208, 6, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP);
  add("Button", IDCANCEL, "Cancel", 208, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP);
  add("Button", pshHelp, "&Help", 208, 46, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP);
  add("Button", chx1, "&Read only", 208, 68, 50, 12, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP);
  return t;
}

// Checks the record, builds the dialog and runs it modally. Each refusal before the window exists
// sets its code in lastError and returns FALSE.
BOOL runFileDialog(LPOPENFILENAME ofn, bool save) {
  lastError = 0;
  // The size field only has to be set: callers may give the record's
  // 32-bit size (76 bytes) as well as this build's.
  if (!ofn || ofn->lStructSize < 76) {
    lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
    lastError = CDERR_NOHOOK;
    return FALSE;
  }
  FileDlg f;
  f.ofn = ofn;
  f.save = save;
  // Registering the same string yields the same number everywhere, so a hook or owner that
  // registers these names recognises the messages.
  f.okMsg = RegisterWindowMessage(FILEOKSTRING);
  f.selMsg = RegisterWindowMessage(LBSELCHSTRING);
  f.helpMsg = RegisterWindowMessage(HELPMSGSTRING);
  std::optional<platform::res::DialogTemplate> tmpl;
  HINSTANCE module = ofn->hInstance;
  if (ofn->Flags & OFN_ENABLETEMPLATE) {
    if (!ofn->lpTemplateName) {
      lastError = CDERR_NOTEMPLATE;
      return FALSE;
    }
    // A named template can only be looked up in a module, so a missing hInstance fails here with
    // its own error code.
    tmpl = module ? platform::res::loadDialogTemplate(module, platform::res::ResName(ofn->lpTemplateName))
                  : std::nullopt;
    if (!tmpl) {
      lastError = module ? CDERR_FINDRESFAILURE : CDERR_NOHINSTANCE;
      return FALSE;
    }
  } else {
    tmpl = builtInTemplate((ofn->Flags & OFN_ALLOWMULTISELECT) != 0);
    module = nullptr;
  }
  // The lists are filled during creation, and without this a template marked visible could appear
  // before they are ready.
  tmpl->style &= ~WS_VISIBLE;
  // The owner is raised to its top-level window, as the caller may pass a child control. A handle
  // that is no longer a window counts as no owner.
  HWND owner = ofn->hwndOwner && IsWindow(ofn->hwndOwner) ? GetAncestor(ofn->hwndOwner, GA_ROOT) : nullptr;
  HWND h = CreateDialogIndirectParam(module, &*tmpl, owner, fileDlgProc, reinterpret_cast<LPARAM>(&f));
  if (!h) {
    lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  const INT_PTR r = platform::runDialogModal(h, owner, ofn, "OPENFILENAME", true, platform::ModalKind::FileChooser);
  if (f.failed) return FALSE;
  // IDCANCEL and IDABORT both come out as FALSE with lastError still 0.
  return r == IDOK ? TRUE : FALSE;
}

}  // namespace

BOOL GetOpenFileName(LPOPENFILENAME ofn) { return runFileDialog(ofn, false); }
BOOL GetSaveFileName(LPOPENFILENAME ofn) { return runFileDialog(ofn, true); }

// Returns 0 when the name was copied, -1 for a null path, and otherwise the size needed with the
// terminator: 6 for "a.txt". A null title can thus be used to ask for the size.
short GetFileTitle(LPCSTR path, LPSTR title, WORD size) {
  if (!path) return -1;
  const std::string name = platform::path::fileName(path);
  if (name.size() + 1 > size || !title) return static_cast<short>(name.size() + 1);
  std::memcpy(title, name.c_str(), name.size() + 1);
  return 0;
}

// Reading does not clear the code. It stays until this thread opens another file dialog or sets it
// anew.
DWORD CommDlgExtendedError() { return lastError; }
