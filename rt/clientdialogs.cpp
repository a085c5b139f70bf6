#include "rt/clientdialogs.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Client/DialogModel.h"
#include "platform/mfcwin/win32_commctrl.h"
#include "platform/win32/modeless.h"
#include "platform/wincore/dialog.h"
#include "platform/wincore/window.h"

namespace zevrt {
namespace {

// Posted to the dialog when the model changed by itself; one at a time.
constexpr UINT kCatchUpMessage = WM_APP + 0x2E1;

enum class Kind { Other, Edit, PushButton, CheckButton, GroupBox, Text, Picture, ListView };

std::string className(HWND h) {
  char name[64] = {};
  GetClassName(h, name, sizeof name);
  return name;
}

std::string windowText(HWND h) {
  const int n = GetWindowTextLength(h);
  std::string t(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  const int got = GetWindowText(h, t.data(), static_cast<int>(t.size()));
  t.resize(static_cast<size_t>(got > 0 ? got : 0));
  return t;
}

Kind kindOf(HWND h) {
  const std::string c = className(h);
  const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  if (c == "Edit") return Kind::Edit;
  if (c == WC_LISTVIEW) return Kind::ListView;
  if (c == "Static") {
    const DWORD type = style & SS_TYPEMASK;
    return type == SS_ICON || type == SS_BITMAP ? Kind::Picture : Kind::Text;
  }
  if (c == "Button") {
    switch (style & BS_TYPEMASK) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        return Kind::PushButton;
      case BS_GROUPBOX:
        return Kind::GroupBox;
      default:
        return Kind::CheckButton;
    }
  }
  return Kind::Other;
}

std::vector<std::string> splitTabs(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t tab = text.find('\t', start);
    out.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// One dialog window over one model. A modeless one is made with new and
// frees itself once its window is gone and its last message handled (a
// press of Close frees the model and the window inside the handler).
class Binding {
 public:
  explicit Binding(DialogModel& model, bool modeless = false) : model_(model), modeless_(modeless) {}
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  HWND hwnd() const { return hwnd_; }

  static INT_PTR proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
      SetWindowLongPtr(h, DWLP_USER, lp);
      return reinterpret_cast<Binding*>(lp)->init(h);
    }
    auto* b = reinterpret_cast<Binding*>(GetWindowLongPtr(h, DWLP_USER));
    if (!b) return FALSE;
    ++b->depth_;
    const INT_PTR answer = b->handle(h, msg, wp, lp);
    if (--b->depth_ == 0 && b->modeless_ && !b->hwnd_) delete b;
    return answer;
  }

 private:
  INT_PTR handle(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Binding* b = this;
    switch (msg) {
      case kCatchUpMessage:
        b->pending_ = false;
        b->catchUp();
        return TRUE;
      case WM_COMMAND:
        b->command(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
        return TRUE;
      case WM_NOTIFY:
        b->notify(reinterpret_cast<const NMHDR*>(lp));
        return TRUE;
      case WM_DESTROY:
        // A modeless model may be on its way out: nothing touches it after this.
        if (!b->modeless_ || !b->model_.ended()) b->model_.setChangeListener(nullptr, nullptr);
        b->hwnd_ = nullptr;
        SetWindowLongPtr(h, DWLP_USER, 0);
        return FALSE;
      default:
        return FALSE;
    }
  }

  static void modelChanged(void* user) {
    auto* b = static_cast<Binding*>(user);
    if (b->pending_ || !b->hwnd_) return;
    b->pending_ = true;
    PostMessage(b->hwnd_, kCatchUpMessage, 0, 0);
  }

  BOOL init(HWND h) {
    hwnd_ = h;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (kindOf(c) == Kind::ListView) setUpColumns(c);
    model_.setChangeListener(&modelChanged, this);
    catchUp();
    // The model may already have ended, or change before the loop runs:
    // the loop looks again once it runs.
    modelChanged(this);
    // FALSE: the focus is the model's, not the first tab stop.
    return focus_ ? FALSE : TRUE;
  }

  // Gives the focus to the control the model names, when it can take it;
  // a window that is not shown yet may not take it, so the next catch-up
  // tries again.
  void followFocus() {
    const int want = model_.focused();
    if (want == focus_) return;
    HWND f = want ? GetDlgItem(hwnd_, want) : nullptr;
    if (!f || !IsWindowEnabled(f) || !(GetWindowLong(f, GWL_STYLE) & WS_VISIBLE)) return;
    SetFocus(f);
    if (GetFocus() == f) focus_ = want;
  }

  // A list view's columns are the tab-separated parts of the model's text
  // for it, sharing the width.
  void setUpColumns(HWND list) {
    const int id = GetDlgCtrlID(list);
    if (!model_.has(id)) return;
    const std::vector<std::string> heads = splitTabs(model_.text(id));
    RECT r{};
    GetClientRect(list, &r);
    const int width = (r.right - r.left) / static_cast<int>(heads.size());
    for (size_t i = 0; i < heads.size(); ++i) {
      std::string text = heads[i];
      LVCOLUMN col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      col.cx = width;
      col.pszText = text.data();
      col.iSubItem = static_cast<int>(i);
      SendMessage(list, LVM_INSERTCOLUMN, i, reinterpret_cast<LPARAM>(&col));
    }
  }

  // The window takes on the model's state.
  void catchUp() {
    if (!hwnd_ || syncing_) return;
    if (model_.ended()) {
      // A modeless model takes its window away itself as it goes.
      if (!modeless_) EndDialog(hwnd_, model_.endCode());
      return;
    }
    syncing_ = true;
    const std::string caption = model_.caption();
    if (windowText(hwnd_) != caption) SetWindowText(hwnd_, caption.c_str());
    for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      const int id = GetDlgCtrlID(c);
      if (id == -1 || !model_.has(id)) continue;
      catchUpControl(c, id);
    }
    followFocus();
    syncing_ = false;
  }

  void catchUpControl(HWND c, int id) {
    const Kind kind = kindOf(c);
    const bool visible = model_.isVisible(id);
    if (((GetWindowLong(c, GWL_STYLE) & WS_VISIBLE) != 0) != visible) ShowWindow(c, visible ? SW_SHOWNA : SW_HIDE);
    const bool enabled = model_.isEnabled(id);
    if ((IsWindowEnabled(c) != FALSE) != enabled) EnableWindow(c, enabled ? TRUE : FALSE);
    switch (kind) {
      case Kind::Edit:
      case Kind::PushButton:
      case Kind::CheckButton:
      case Kind::GroupBox:
      case Kind::Text: {
        const std::string text = model_.text(id);
        if (windowText(c) != text) SetWindowText(c, text.c_str());
        break;
      }
      default:
        break;
    }
    if (kind == Kind::Edit) {
      const int readOnly = model_.readOnly(id);
      const bool shown = (GetWindowLong(c, GWL_STYLE) & ES_READONLY) != 0;
      if (readOnly >= 0 && shown != (readOnly == 1)) SendMessage(c, EM_SETREADONLY, static_cast<WPARAM>(readOnly), 0);
    }
    if (kind == Kind::CheckButton) {
      const WPARAM state = static_cast<WPARAM>(model_.checked(id));
      if (static_cast<WPARAM>(SendMessage(c, BM_GETCHECK, 0, 0)) != state) SendMessage(c, BM_SETCHECK, state, 0);
    }
    if (kind == Kind::ListView) catchUpRows(c, id);
  }

  void catchUpRows(HWND list, int id) {
    const int rows = model_.rowCount(id);
    const int columns = static_cast<int>(splitTabs(model_.text(id)).size());
    bool same = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0)) == rows;
    char buf[512];
    for (int r = 0; same && r < rows; ++r) {
      for (int col = 0; same && col < columns; ++col) {
        LVITEM it{};
        it.iSubItem = col;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        buf[0] = '\0';
        SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&it));
        same = model_.cell(id, r, col) == buf;
      }
    }
    if (!same) {
      SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
      for (int r = 0; r < rows; ++r) {
        for (int col = 0; col < columns; ++col) {
          std::string text = model_.cell(id, r, col);
          LVITEM it{};
          it.mask = LVIF_TEXT;
          it.iItem = r;
          it.iSubItem = col;
          it.pszText = text.data();
          SendMessage(list, col == 0 ? LVM_INSERTITEM : LVM_SETITEMTEXT, static_cast<WPARAM>(r),
                      reinterpret_cast<LPARAM>(&it));
        }
      }
    }
    const int want = model_.selectedRow(id);
    const int shown = static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (want != shown) {
      LVITEM it{};
      it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      if (shown >= 0) SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(shown), reinterpret_cast<LPARAM>(&it));
      if (want >= 0) {
        it.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(want), reinterpret_cast<LPARAM>(&it));
        SendMessage(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(want), FALSE);
      }
    }
  }

  // What the user did goes to the model, and the window follows it. Other
  // notifications (focus, the edit's update before its change) change
  // nothing: catching up on them would undo typing that the model has not
  // heard of yet.
  void command(int id, WORD code, HWND control) {
    if (syncing_) return;
    if (!control) {
      // Enter, Esc and the close box.
      if (id != IDOK && id != IDCANCEL) return;
      model_.press(id);
    } else {
      const Kind kind = kindOf(control);
      if (kind == Kind::Edit && code == EN_CHANGE) {
        model_.type(id, windowText(control));
      } else if ((kind == Kind::PushButton || kind == Kind::CheckButton) && code == BN_CLICKED) {
        model_.press(id);
      } else {
        return;
      }
    }
    catchUp();
  }

  void notify(const NMHDR* h) {
    if (syncing_ || !h || h->code != LVN_ITEMCHANGED) return;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(h);
    if (!(nm->uChanged & LVIF_STATE) || !((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED)) return;
    const int id = static_cast<int>(h->idFrom);
    if (nm->uNewState & LVIS_SELECTED) {
      model_.selectRow(id, nm->iItem);
    } else if (SendMessage(h->hwndFrom, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED) < 0) {
      model_.selectRow(id, -1);
    } else {
      return;
    }
    catchUp();
  }

  DialogModel& model_;
  const bool modeless_;
  int depth_ = 0;  // messages of the window being handled now
  HWND hwnd_ = nullptr;
  bool pending_ = false;
  bool syncing_ = false;
  int focus_ = 0;
};

// The modeless windows, by their model; never freed (the client library may
// close its dialogs from its static destructors).
std::map<const DialogModel*, Binding*>& modelessWindows() {
  static auto* windows = new std::map<const DialogModel*, Binding*>;
  return *windows;
}

void openModeless(DialogModel& model) {
  auto* b = new Binding(model, true);
  // Owned by the desktop: the window stays up whatever the main window does.
  HWND h = CreateDialogParam(model.resourceModule(), MAKEINTRESOURCE(model.templateId()), nullptr, &Binding::proc,
                             reinterpret_cast<LPARAM>(b));
  if (!h) {
    model.setChangeListener(nullptr, nullptr);
    delete b;
    return;
  }
  modelessWindows()[&model] = b;
  SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(h, SW_SHOW);
}

void modelessHandler(platform::ModelessEvent event, void* object) {
  auto* model = static_cast<DialogModel*>(object);
  if (event == platform::ModelessEvent::Opened) {
    openModeless(*model);
    return;
  }
  auto& windows = modelessWindows();
  auto it = windows.find(model);
  if (it == windows.end()) return;
  Binding* b = it->second;
  windows.erase(it);
  // The binding frees itself as its window goes.
  if (b->hwnd() && IsWindow(b->hwnd())) DestroyWindow(b->hwnd());
}

bool isModelRequest(const platform::ModalRequest& r) {
  return r.kind == platform::ModalKind::Dialog && r.object && r.objectKind &&
         std::strcmp(r.objectKind, kDialogModelObjectKind) == 0;
}

}  // namespace

INT_PTR runClientDialogWindow(DialogModel& model, HWND owner) {
  Binding binding(model);
  HWND dialog = CreateDialogParam(model.resourceModule(), MAKEINTRESOURCE(model.templateId()), owner, &Binding::proc,
                                  reinterpret_cast<LPARAM>(&binding));
  if (!dialog) {
    model.setChangeListener(nullptr, nullptr);
    return -1;
  }
  const INT_PTR answer = platform::runDialogModal(dialog, owner, &model, kDialogModelObjectKind, true);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  model.setChangeListener(nullptr, nullptr);
  return model.ended() ? model.endCode() : answer;
}

INT_PTR clientDialogWindowHandler(const platform::ModalRequest& request) {
  if (!isModelRequest(request)) return platform::consoleModalHandler(request);
  const INT_PTR result = runClientDialogWindow(*static_cast<DialogModel*>(request.object), request.owner);
  return result == -1 ? platform::consoleModalHandler(request) : result;
}

HWND clientDialogWindow(const DialogModel& model) {
  auto& windows = modelessWindows();
  auto it = windows.find(&model);
  return it == windows.end() ? nullptr : it->second->hwnd();
}

void installClientDialogWindows() {
  platform::setModalObjectHandler(kDialogModelObjectKind, &clientDialogWindowHandler);
  platform::setModelessObjectHandler(kDialogModelObjectKind, &modelessHandler);
}

}  // namespace zevrt
