// The small modal dialogs of the class library.
#include "platform/vclwin/vselect.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/msgbox.h"
#include "platform/wincore/commdlg.h"
#include "platform/wincore/dialog.h"

namespace {

// Shows small modal dialogs and reduces their outcome to a bool or an index, with a path or text
// filled in on OK. File choosers, questions and the about box go straight to system dialogs. The
// input box and the list are built as templates in memory, created with CreateDialogIndirectParam
// and then run by platform::runDialogModal. Their procedures share state with the caller through a
// small struct on the caller's stack, whose address arrives with WM_INITDIALOG and is kept in
// DWLP_USER.
HWND ownerOf(VWindow* w) { return w && w->hwnd() ? GetAncestor(w->hwnd(), GA_ROOT) : nullptr; }

// "desc|pattern|desc|pattern" (or one pattern) as the double-zero list of
// the file dialog.
std::string filterList(const char* filter) {
  std::string f = filter ? filter : "";
  if (f.empty()) f = "All files|*.*";
  // A lone pattern serves as its own description: "*.CSV" becomes "*.CSV|*.CSV".
  if (f.find('|') == std::string::npos) f = f + "|" + f;
  while (!f.empty() && f.back() == '|') f.pop_back();
  std::string out;
  for (char c : f) out += c == '|' ? '\0' : c;
  // A description without a pattern gets "*.*".
  size_t parts = 1 + static_cast<size_t>(std::count(out.begin(), out.end(), '\0'));
  // An odd count means the last description has no partner: "A|*.a|B" has three parts and gets
  // "*.*" as the fourth.
  if (parts % 2) out += std::string(1, '\0') + "*.*";
  // One zero ends the last string and the second ends the list; without it the dialog would read
  // on past the filters.
  out += std::string(2, '\0');
  return out;
}

// Both file choosers end here and differ in the system call and one flag. `chosen` is written
// after OK, so a cancelled or failed dialog leaves it as it was.
bool fileDialog(bool save, VWindow* parent, VPathString& chosen, const char* directory, const char* fileName,
                const char* filter, const char* title) {
  // Must outlive the dialog call, because the structure below holds a pointer into it.
  const std::string filters = filterList(filter);
  // Carries the proposed name in and the full path out. The zero fill together with the size less
  // one keeps an overlong proposal terminated.
  char file[1024] = {};
  if (fileName) std::strncpy(file, fileName, sizeof file - 1);
  char name[260] = {};
  OPENFILENAME o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = ownerOf(parent);
  o.lpstrFilter = filters.c_str();
  o.nFilterIndex = 1;
  o.lpstrFile = file;
  o.nMaxFile = sizeof file;
  o.lpstrFileTitle = name;
  o.nMaxFileTitle = sizeof name;
  o.lpstrInitialDir = directory && *directory ? directory : nullptr;
  o.lpstrTitle = title && *title ? title : nullptr;
  // Saving over an existing file asks first; opening demands that the file exists. The folder must
  // exist in both cases.
  o.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL ok = save ? GetSaveFileName(&o) : GetOpenFileName(&o);
  if (!ok) return false;
  chosen = file;
  return true;
}

// A dialog made in code: its template in dialog units.
struct Layout {
  platform::res::DialogTemplate t;
  // Appends one control. The tab order follows the order of the calls, and the position and size
  // must fit 16 bits.
  void add(const char* cls, int id, const char* text, int x, int y, int cx, int cy, DWORD style) {
    platform::res::DialogControl c;
    c.className = cls;
    c.id = id;
    c.text = text ? text : "";
    c.x = static_cast<int16_t>(x);
    c.y = static_cast<int16_t>(y);
    c.cx = static_cast<int16_t>(cx);
    c.cy = static_cast<int16_t>(cy);
    c.style = WS_CHILD | WS_VISIBLE | style;
    t.controls.push_back(c);
  }
};

platform::res::DialogTemplate frameOf(const char* caption, int cx, int cy) {
  platform::res::DialogTemplate t;
  // DS_SETFONT announces the point size and face set below, and DS_CENTER makes a position
  // unnecessary.
  t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_CENTER;
  t.caption = caption ? caption : "";
  t.cx = static_cast<int16_t>(cx);
  t.cy = static_cast<int16_t>(cy);
  t.pointSize = 8;
  t.face = "MS Sans Serif";
  return t;
}

// Borrowed by the dialog through a raw pointer, so it must live until the modal run has ended.
struct InputRun {
  VString* text;
  int limit;
};

INT_PTR inputProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_INITDIALOG has stored the pointer, so an earlier message must not use it.
  auto* run = reinterpret_cast<InputRun*>(GetWindowLongPtr(h, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtr(h, DWLP_USER, lp);
      run = reinterpret_cast<InputRun*>(lp);
      SendDlgItemMessage(h, VInput::kTextId, EM_LIMITTEXT, static_cast<WPARAM>(run->limit), 0);
      SetDlgItemText(h, VInput::kTextId, run->text->gets());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        const int n = GetWindowTextLength(GetDlgItem(h, VInput::kTextId));
        // The reported length leaves out the ending zero: for "abc" it is 3, the buffer gets 4
        // bytes, and the resize below brings the string back to 3.
        std::string s(static_cast<size_t>(std::max(0, n)) + 1, '\0');
        GetDlgItemText(h, VInput::kTextId, s.data(), n + 1);
        s.resize(std::strlen(s.c_str()));
        *run->text = s;
        EndDialog(h, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(h, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

struct ListRun {
  const std::vector<std::string>* items;
  // Stays -1 unless OK or a double click reads the list's selection.
  int chosen = -1;
};

INT_PTR listProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* run = reinterpret_cast<ListRun*>(GetWindowLongPtr(h, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtr(h, DWLP_USER, lp);
      run = reinterpret_cast<ListRun*>(lp);
      // The list box has no sort style, so a row's number is also its index in the vector.
      for (const std::string& s : *run->items)
        SendDlgItemMessage(h, VListSelect::kListId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
      // With the first row selected, OK at once answers 0; an empty list has no row to select and
      // ends as -1.
      SendDlgItemMessage(h, VListSelect::kListId, LB_SETCURSEL, 0, 0);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      if (id == IDOK || (id == VListSelect::kListId && HIWORD(wp) == LBN_DBLCLK)) {
        // Read before EndDialog, while the list box certainly still exists.
        run->chosen = static_cast<int>(SendDlgItemMessage(h, VListSelect::kListId, LB_GETCURSEL, 0, 0));
        EndDialog(h, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(h, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool VFileSelect::openCommonDlg(VWindow* parent, VPathString& chosen, const char* directory, const char* fileName,
                                const char* filter, const char* title) {
  return fileDialog(false, parent, chosen, directory, fileName, filter, title);
}

bool VFileSelect::saveCommonDlg(VWindow* parent, VPathString& chosen, const char* directory, const char* fileName,
                                const char* filter, const char* title) {
  return fileDialog(true, parent, chosen, directory, fileName, filter, title);
}

bool VInput::dialog(VWindow* owner, const char* prompt, VString& text, const char* title, int limit) {
  Layout l;
  l.t = frameOf(title, 220, 72);
  l.add("Static", kPromptId, prompt, 7, 7, 206, 20, SS_LEFT | SS_NOPREFIX);
  l.add("Edit", kTextId, "", 7, 30, 206, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP);
  l.add("Button", IDOK, "OK", 106, 51, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP);
  l.add("Button", IDCANCEL, "Cancel", 163, 51, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP);
  // At least 1, because EM_LIMITTEXT takes 0 as a request for the largest limit, not for an empty
  // field.
  InputRun run{&text, std::max(1, limit)};
  HWND h = CreateDialogIndirectParam(nullptr, &l.t, ownerOf(owner), inputProc, reinterpret_cast<LPARAM>(&run));
  if (!h) return false;
  // Stands as the client object of the modal session, so it has to live through the run.
  VInput self;
  const INT_PTR r = platform::runDialogModal(h, ownerOf(owner), &self, "VInput", true, platform::ModalKind::Input);
  return r == IDOK;
}

int VListSelect::dialog(VWindow* owner, const char* caption, const std::vector<std::string>& items) {
  Layout l;
  l.t = frameOf(caption, 160, 110);
  l.add("ListBox", kListId, "", 7, 7, 146, 78, LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP);
  l.add("Button", IDOK, "OK", 46, 90, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP);
  l.add("Button", IDCANCEL, "Cancel", 103, 90, 50, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP);
  ListRun run{&items};
  HWND h = CreateDialogIndirectParam(nullptr, &l.t, ownerOf(owner), listProc, reinterpret_cast<LPARAM>(&run));
  if (!h) return -1;
  VListSelect self;
  const INT_PTR r =
      platform::runDialogModal(h, ownerOf(owner), &self, "VListSelect", true, platform::ModalKind::ListSelect);
  if (r != IDOK) return -1;
  // LB_GETCURSEL answers -1 without a selection; the range check keeps any such value from
  // reaching the caller as an index.
  return run.chosen >= 0 && run.chosen < static_cast<int>(items.size()) ? run.chosen : -1;
}

int VListSelect::dialog(VWindow* owner, const char* caption, const VCollection* items) {
  std::vector<std::string> texts;
  if (items)
    for (uint32_t i = 0; i < items->count(); ++i) {
      auto* s = dynamic_cast<const VString*>(items->at(i));
      // An entry that is no VString keeps its place as an empty row, so the answer still indexes
      // the collection. A null collection shows an empty list.
      texts.push_back(s ? s->str() : std::string());
    }
  return dialog(owner, caption, texts);
}

// Anything but Yes counts as no, a failed message box included.
bool VYesNo::ask(VWindow* owner, const char* question, const char* title) {
  return MessageBox(ownerOf(owner), question ? question : "", title ? title : "", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void VAbout::show(VWindow* owner, const char* text, const char* title) {
  MessageBox(ownerOf(owner), text ? text : "", title ? title : "About", MB_OK | MB_ICONINFORMATION);
}
