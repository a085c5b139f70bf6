/*
 * Runs the Windows Save dialog as a folder picker, and fills a list box with drives and folders.
 * The picker's constructor enters run, which blocks in GetSaveFileName; meanwhile the hook passes
 * messages to dialogMessage through g_currentPicker. Folder changes post a relist message, so the
 * listing is made after the dialog has moved. OK leaves its answer in accepted_ and
 * chosenDirectory_, which run reads once the dialog has closed. PathListBox stands apart and works
 * on the process's current directory.
 */
#include "secmaint/selection/pathchange.h"

#include <string>

#include "platform/base/path.h"
#include "platform/win32/resource.h"
#include "platform/wincore/window.h"
#include "secdb/list/securitylist.h"
#include "secmaint/secmaint_common.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(PathChangeDlg, VObject);
VCL_REGISTER(PathListBox, VListBox);

namespace secmaint {

namespace {

// Appends one format's lines; false when the list holds none.
bool appendFormat(SecurityList& list, int16_t kind, bool first, std::vector<std::string>& lines) {
  const int32_t n = list.count();
  if (n <= 0) return false;
  if (!first) lines.emplace_back(" ");
  VString name;
  SecurityList::formatName(kind, name);
  lines.push_back(app::formatMessage(app::idText(kIdsFormatLine), {app::fmt::arg(name.gets())}));
  const bool bySymbol = kind == FORMAT_TELECHART;
  for (int32_t i = 0; i < n; ++i) {
    // Indexes 0 to 75 are listed; index 76 is reached only when there are more. A list of exactly
    // 76 therefore ends without the marker, and one of 77 gets 76 entries and the marker.
    if (i == kListedPerFormat) {
      lines.emplace_back(kMoreSecuritiesLine);
      break;
    }
    const char* text = bySymbol ? list.getSecSymbol(i) : list.getSecName(i);
    lines.emplace_back(text ? text : "");
  }
  return true;
}

}  // namespace

// Tries each format kind in turn on the same folder. Between kinds own is closed and pointed at
// the folder again instead of being rebuilt, and it may stay with the caller for the next call.
bool listDirectorySecurities(const std::string& directory, std::unique_ptr<SecurityList>& own,
                             std::vector<std::string>& lines) {
  lines.clear();
  const int16_t* kinds = nullptr;
  int32_t kindCount = 0;
  SecurityList::formatKinds(&kinds, &kindCount);
  bool any = false;
  for (int32_t k = 0; k < kindCount; ++k) {
    const int16_t kind = kinds[k];
    SecurityList* list = nullptr;
    if (appSecurityList && appSecurityList->formatKind() == kind &&
        sameDirectory(appSecurityList->directory().str(), directory)) {
      own.reset();
      list = appSecurityList;
    } else {
      if (!own) own = std::make_unique<SecurityList>(directory.c_str(), kind);
      own->close(kind);
      own->setDirectory(directory.c_str(), nullptr);
      list = own.get();
    }
    if (appendFormat(*list, kind, !any, lines)) any = true;
  }
  return any;
}

}  // namespace secmaint

// ---- the picker -------------------------------------------------------------------------------

namespace {

PathChangeDlg* g_currentPicker = nullptr;

// The file controls the picker does not use.
constexpr int kHiddenControls[] = {stc2, cmb1, chx1, lst1, edt1};

std::string itemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return {};
  const int n = GetWindowTextLength(item);
  std::string text(static_cast<size_t>(n < 0 ? 0 : n) + 1, '\0');
  GetWindowText(item, text.data(), n + 1);
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

// Reads the window's own style bit. IsWindowVisible would also ask the parents and say no during
// WM_INITDIALOG, while the dialog itself is still hidden, and the first listing would be skipped.
bool isShown(HWND window) { return window && (GetWindowLong(window, GWL_STYLE) & WS_VISIBLE); }

}  // namespace

PathChangeDlg* PathChangeDlg::current() { return g_currentPicker; }

PathChangeDlg::PathChangeDlg() { g_currentPicker = nullptr; }

PathChangeDlg::PathChangeDlg(int16_t* result, VWindow* parent, VPathString* path, uint32_t titleId,
                             const char* templateName)
    : owner_(parent) {
  // Cleared until the hook sees WM_INITDIALOG and sets it, so that messages the dialog gets before
  // that go unhandled.
  g_currentPicker = nullptr;
  const int16_t accepted = run(path, titleId, templateName);
  if (result) *result = accepted;
}

PathChangeDlg::~PathChangeDlg() {
  if (g_currentPicker == this) g_currentPicker = nullptr;
}

bool PathChangeDlg::free() {
  delete this;
  return true;
}

int16_t PathChangeDlg::run(VPathString* path, uint32_t titleId, const char* templateName) {
  const std::string given = path ? path->str() : std::string();
  const char* name = templateName ? templateName : secmaint::kPickerTemplate;
  const std::string title = app::idText(titleId ? titleId : secmaint::kIdsPickerTitle);
  char file[256] = {};

  OPENFILENAME request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner_ ? owner_->hwnd() : nullptr;
  request.hInstance = platform::res::findResourceHandle(RT_DIALOG, platform::res::ResName(name),
                                                        platform::res::HandleOwner::ClassLibrary);
  request.lpstrFile = file;
  request.nMaxFile = sizeof file;
  request.lpstrInitialDir = given.empty() ? nullptr : given.c_str();
  request.lpstrTitle = title.c_str();
  // Without OFN_EXPLORER the old dialog appears, whose hook gets the dialog's own messages and
  // control ids. OFN_NOTESTFILECREATE keeps it from creating a test file in the chosen folder.
  request.Flags = OFN_NOTESTFILECREATE | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_SHOWHELP | OFN_HIDEREADONLY;
  request.lCustData = reinterpret_cast<LPARAM>(this);
  request.lpfnHook = &PathChangeDlgHookProc;
  request.lpTemplateName = name;
  accepted_ = 0;
  GetSaveFileName(&request);  // its own answer says nothing of the folder
  g_currentPicker = nullptr;

  if (path) VPathString(given).setCurrent();
  if (!accepted_ || !path) return 0;
  *path = VPathString(chosenDirectory_);
  return 1;
}

// A return of 0 leaves the message to the dialog's own procedure; anything else stops it there.
UINT_PTR PathChangeDlg::dialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      for (int id : kHiddenControls)
        if (HWND item = GetDlgItem(dialog, id)) ShowWindow(item, SW_HIDE);
      relist(dialog);
      return 1;
    case secmaint::kRelistMessage:
      relist(dialog);
      return 1;
    case WM_COMMAND:
      break;
    default:
      return 0;
  }
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  switch (id) {
    case IDOK: {
      const auto highlighted = static_cast<int>(SendDlgItemMessage(dialog, lst2, LB_GETCURSEL, 0, 0));
      // LB_GETCURSEL gives -1 when no folder is highlighted. The folder is stored before the end
      // command is posted, because run needs it after the controls are gone.
      if (highlighted < 0) {
        chosenDirectory_ = itemText(dialog, stc1);
        accepted_ = 1;
        // With the pointer cleared the hook answers 0 to the posted command, so the dialog's own
        // procedure gets it and closes.
        g_currentPicker = nullptr;
        PostMessage(dialog, WM_COMMAND, secmaint::kEndCommand, secmaint::kEndMark);
        return 1;
      }
      // Returning 0 lets the dialog open the highlighted folder first; the posted message arrives
      // later and finds the new folder in stc1.
      PostMessage(dialog, secmaint::kRelistMessage, 0, 0);
      return 0;
    }
    case pshHelp:
      secmaint::showHelp(owner_, secmaint::kPickerHelpContext);
      return 1;
    case lst2:
      if (code == LBN_DBLCLK) PostMessage(dialog, secmaint::kRelistMessage, 0, 0);
      return 0;
    case cmb2:
      if (code == CBN_SELCHANGE) PostMessage(dialog, secmaint::kRelistMessage, 0, 0);
      return 0;
    case secmaint::kIdShowHideButton:
      toggleSecurities(dialog);
      return 1;
    default:
      return 0;
  }
}

void PathChangeDlg::relist(HWND dialog) {
  const std::string shown = itemText(dialog, stc1);
  if (shown.empty()) return;
  listSecurities(GetDlgItem(dialog, secmaint::kIdSecuritiesBox), shown);
  if (HWND folders = GetDlgItem(dialog, lst2)) {
    // Dropping the highlight makes the next OK accept the folder shown instead of opening another
    // one.
    SendMessage(folders, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    InvalidateRect(folders, nullptr, TRUE);
  }
}

void PathChangeDlg::listSecurities(HWND box, const std::string& directory) {
  // A hidden box returns before listedDirectory_ is set, so the folder is still listed when the
  // box is shown later.
  if (!isShown(box)) return;
  if (!listedDirectory_.isEmpty() && platform::path::equalNoCase(listedDirectory_.str(), directory)) return;
  listedDirectory_ = VPathString(directory);
  SendMessage(box, WM_SETREDRAW, FALSE, 0);
  std::vector<std::string> lines;
  const bool any = secmaint::listDirectorySecurities(directory, ownList_, lines);
  const bool boxEmpty = SendMessage(box, LB_GETCOUNT, 0, 0) == 0;
  // With no securities, a box that already holds the message line is left alone: of two empty
  // folders in a row, the second changes nothing. boxShowsSecurities_ starts at 1, so the first
  // listing always fills the box.
  if (any || boxShowsSecurities_ || boxEmpty) {
    SendMessage(box, LB_RESETCONTENT, 0, 0);
    if (!any) lines.assign(1, secmaint::kNoSecuritiesLine);
    for (const std::string& line : lines) SendMessage(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  boxShowsSecurities_ = any ? 1 : 0;
  SendMessage(box, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(box, nullptr, TRUE);
}

void PathChangeDlg::toggleSecurities(HWND dialog) {
  HWND box = GetDlgItem(dialog, secmaint::kIdSecuritiesBox);
  HWND button = GetDlgItem(dialog, secmaint::kIdShowHideButton);
  if (!box || !button) return;
  const bool show = !isShown(box);
  ShowWindow(box, show ? SW_SHOW : SW_HIDE);
  if (show) PostMessage(dialog, secmaint::kRelistMessage, 0, 0);
  SetWindowText(button, app::idText(show ? secmaint::kIdsHideSecurities : secmaint::kIdsShowSecurities).c_str());
  // The dialog ends just below the box, or just below the button.
  RECT edge{0, 0, 0, 0};
  GetWindowRect(show ? box : button, &edge);
  POINT bottom{edge.left, edge.bottom};
  ScreenToClient(dialog, &bottom);
  RECT window{0, 0, 0, 0};
  GetWindowRect(dialog, &window);
  // bottom.y is a client coordinate and leaves out the caption, which is added back with 25 pixels
  // more: a bottom at 300 and a caption of 20 give a height of 345.
  const int height = bottom.y + GetSystemMetrics(SM_CYCAPTION) + 25;
  SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, height, SWP_NOMOVE | SWP_NOZORDER);
}

UINT_PTR PathChangeDlgHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* request = reinterpret_cast<const OPENFILENAME*>(lParam);
    if (request) g_currentPicker = reinterpret_cast<PathChangeDlg*>(request->lCustData);
  }
  return g_currentPicker ? g_currentPicker->dialogMessage(dialog, message, wParam, lParam) : 0;
}

// ---- the directory list -----------------------------------------------------------------------

PathListBox::PathListBox() = default;

PathListBox::PathListBox(int id, VWindow* dialog) : VListBox(id, dialog) {}

PathListBox::PathListBox(const VFrame& frame, VWindow* parent) : VListBox(frame, parent) {}

bool PathListBox::free() {
  delete this;
  return true;
}

int16_t PathListBox::changeToPath(VPathString* path) {
  if (!path || path->isEmpty()) return 0;
  std::string tested = path->str();
  // Windows takes a bare "c:" as that drive's current folder; with the backslash it means the
  // root.
  if (tested.size() == 2 && tested[1] == ':') {
    tested += '\\';
  } else if (platform::path::exists(tested) && !platform::path::isDirectory(tested)) {
    return 0;
  }
  if (!platform::path::isDirectory(tested)) return 0;
  // dir gets no path and lists the current folder, so this must succeed first; on failure the old
  // entries stay.
  if (!VPathString(tested).setCurrent()) return 0;
  clearList();
  dir(nullptr, ListFolders | ListDrives);
  return 1;
}

// The returned pointer is to selected_, which the next successful call overwrites; the caller must
// not delete it. The string from selectedString is owned and freed here.
VPathString* PathListBox::selectedPath() {
  std::unique_ptr<VString> chosen(selectedString());
  if (!chosen) return nullptr;
  std::string text;
  for (char c : chosen->str())
    if (c != '[' && c != ']') text += c;
  // A drive arrives as "[-c-]", is "-c-" once the brackets are gone, and becomes "c:", which
  // changeToPath turns into the root.
  if (text.size() >= 2 && text[0] == '-') text = std::string(1, text[1]) + ":";
  selected_ = VPathString(text);
  return &selected_;
}
