/*
 * Shows message boxes and template dialogs, doing all the work in the MsgBox constructors, so the
 * object has nothing left to do once built. Plain text boxes go to MessageBoxA or, in quiet mode,
 * get an answer without a window. Template and learning dialogs are described in a
 * TemplateDialogRequest and passed to the installed runner, or else to the platform's modal hook.
 * The free functions format the text and wrap the constructors, and the file-level flags g_quiet
 * and g_pickList steer them.
 */
#include "shell/msgbox.h"

#include <iostream>

#include "shell/private_label.h"
#include "shell/status_monitors.h"
#include "shell/window_access.h"
#include "shell/app_strings.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"

// The record's base is the window library's dialog record (see msgbox.h).
VCL_SLOT(VDialog);
VCL_REGISTER(MsgBox, VDialog);

namespace {

int16_t g_quiet = 0;
// Tells the template constructor which kind of dialog to request, as its parameters do not say;
// the three template functions set it before building the box.
bool g_pickList = false;
app::TemplateDialogRunner g_runner = nullptr;

INT_PTR runThroughModalHook(const app::TemplateDialogRequest& request) {
  platform::ModalRequest m;
  m.kind = platform::ModalKind::Dialog;
  m.owner = request.parent;
  m.caption = request.templ;
  m.text = request.text;
  // The hook gets a pointer to the caller's request, valid only while this call runs.
  m.object = const_cast<app::TemplateDialogRequest*>(&request);
  return platform::runModal(std::move(m));
}

INT_PTR runTemplateDialog(const app::TemplateDialogRequest& request) {
  return g_runner ? g_runner(request) : runThroughModalHook(request);
}

std::vector<std::string> nonEmptyLines(const VCollection* strings) {
  std::vector<std::string> lines;
  if (!strings) return lines;
  for (uint32_t i = 0; i < strings->count(); ++i) {
    const auto* s = dynamic_cast<const VString*>(strings->at(i));
    if (s && !s->isEmpty()) lines.emplace_back(s->str());
  }
  return lines;
}

}  // namespace

// ----- The box object ----------------------------------------------------------

MsgBox::MsgBox(MsgBoxStyle style, MsgBoxResult* result, VWindow* owner, const char* caption, const char* text) {
  const std::string c = caption ? caption : "";
  const std::string t = text ? text : "";
  MsgBoxResult answer;
  if (g_quiet) {
    app::StatusMonitors* monitors = app::StatusMonitors::main();
    // Without status monitors the answer comes from quietAnswer, so quiet mode does not wait for a
    // user here.
    answer = monitors ? monitors->MsgToStatusLog(style, c, t) : app::quietAnswer(style);
  } else {
    HWND parent = owner ? app::windowHandleOf(owner) : app::activeWindow();
    answer = app::resultOfAnswer(MessageBoxA(parent, t.c_str(), c.c_str(), app::messageBoxFlags(style, parent != nullptr)));
  }
  if (result) *result = answer;
}

// Does not consult the quiet flag, and drops the dialog's answer.
MsgBox::MsgBox(VWindow* owner, const char* text, const char* helpFile, uint32_t helpContext) {
  app::TemplateDialogRequest r;
  r.kind = app::TemplateDialogRequest::Kind::Learning;
  r.module = platform::res::mainModule();
  r.templ = platform::res::ResName(app::kLearningTemplateId).text();
  r.parent = app::windowHandleOf(owner);
  r.text = text ? text : "";
  r.helpFile = helpFile ? helpFile : "";
  r.helpContext = helpContext;
  runTemplateDialog(r);
}

MsgBox::MsgBox(platform::res::ResName templ, VWindow* owner, int32_t* result, const VCollection* strings) {
  // Stays -1 when no module holds the template; no dialog is run then.
  int32_t answer = -1;
  HINSTANCE module = platform::res::findResourceHandle(RT_DIALOG, templ);
  if (module) {
    app::TemplateDialogRequest r;
    r.kind = g_pickList ? app::TemplateDialogRequest::Kind::PickList : app::TemplateDialogRequest::Kind::Message;
    r.module = module;
    r.templ = templ.text();
    r.parent = app::windowHandleOf(owner);
    // Kept apart from the lines, so that a collection with nothing to show still differs from no
    // collection.
    r.hasList = strings != nullptr;
    r.lines = nonEmptyLines(strings);
    answer = static_cast<int32_t>(runTemplateDialog(r));
  }
  if (result) *result = answer;
}

MsgBox::~MsgBox() = default;

// ----- The functions ---------------------------------------------------------------

namespace app {

// Each hex digit of style is decoded by itself. Style 0x24 has button digit 4 and icon digit 0x20,
// giving MB_YESNO with MB_ICONQUESTION; without a parent MB_TASKMODAL is added.
UINT messageBoxFlags(MsgBoxStyle style, bool hasParent) {
  UINT flags = 0;
  switch (style & 0x0F) {
    case 1: flags |= MB_OKCANCEL; break;
    case 2: flags |= MB_ABORTRETRYIGNORE; break;
    case 3: flags |= MB_YESNOCANCEL; break;
    case 4: flags |= MB_YESNO; break;
    case 5: flags |= MB_RETRYCANCEL; break;
    default: flags |= MB_OK; break;
  }
  switch (style & 0xF0) {
    case 16:
    case 96: flags |= MB_ICONHAND; break;
    case 32: flags |= MB_ICONQUESTION; break;
    case 48: flags |= MB_ICONEXCLAMATION; break;
    case 64:
    case 80: flags |= MB_ICONASTERISK; break;
    default: break;
  }
  switch (style & 0xF00) {
    case 0x100: flags |= MB_DEFBUTTON2; break;
    case 0x200: flags |= MB_DEFBUTTON3; break;
    default: break;
  }
  const int modality = style & 0x3000;
  // With no owner window to disable, the box is made task modal, which blocks the thread's other
  // top-level windows, unless system modal was asked for.
  if (!hasParent) {
    flags |= modality == 0x1000 ? MB_SYSTEMMODAL : MB_TASKMODAL;
  } else if (modality == 0x1000) {
    flags |= MB_SYSTEMMODAL;
  } else if (modality == 0x2000) {
    flags |= MB_TASKMODAL;
  }
  return flags;
}

MsgBoxResult resultOfAnswer(int answer) {
  switch (answer) {
    case IDOK: return MSGBOX_OK;
    case IDYES: return MSGBOX_YES;
    case IDNO: return MSGBOX_NO;
    case IDCANCEL: return MSGBOX_CANCEL;
    case IDABORT: return MSGBOX_ABORT;
    case IDRETRY: return MSGBOX_RETRY;
    case IDIGNORE: return MSGBOX_IGNORE;
    // Also covers 0, which MessageBoxA returns when it fails.
    default: return MSGBOX_CANCEL;
  }
}

// Picks the answer that declines wherever the buttons offer one: Cancel for OK/Cancel and
// Retry/Cancel, Abort for Abort/Retry/Ignore, No for the Yes/No sets. Only the plain OK box
// answers OK.
MsgBoxResult quietAnswer(MsgBoxStyle style) {
  switch (style & 0x0F) {
    case 0: return MSGBOX_OK;
    case 1: return MSGBOX_CANCEL;
    case 2: return MSGBOX_ABORT;
    case 3:
    case 4: return MSGBOX_NO;
    case 5: return MSGBOX_CANCEL;
    default: return MSGBOX_NO;
  }
}

std::string idText(UINT id) {
  std::string s;
  if (!loadString(id, s)) return {};
  return shownText(s);
}

std::string formatMessage(std::string_view format, std::initializer_list<fmt::Arg> args, size_t size) {
  // A format error is logged but does not stop the message: whatever text the formatter produced
  // is still returned.
  fmt::Result r = fmt::format(format, std::span<const fmt::Arg>(args.begin(), args.size()), size);
  if (!r.ok) std::clog << "\nMessage format \"" << format << "\": " << r.error << "\n" << std::flush;
  return std::move(r.text);
}

MsgBoxResult messageBox(MsgBoxStyle style, VWindow* owner, const std::string& caption, std::string_view format,
                        std::initializer_list<fmt::Arg> args) {
  const std::string text = formatMessage(format, args);
  MsgBoxResult result = MSGBOX_CANCEL;
  // The constructor has shown the box and stored the answer by the time this line is done; the
  // variable itself is not used again.
  MsgBox box(style, &result, owner, caption.c_str(), text.c_str());
  return result;
}

void learningBox(VWindow* owner, std::string_view format, std::initializer_list<fmt::Arg> args) {
  const std::string text = formatMessage(format, args);
  MsgBox box(owner, text.c_str(), nullptr, 0);
}

std::string noticeText(std::string_view format, std::initializer_list<fmt::Arg> args) {
  std::string text = formatMessage(format, args, kNoticeBufferSize);
  if (text.size() > kNoticeLimit) {
    // The dots come on top of the limit, so a shortened notice is kNoticeLimit + 3 characters
    // long.
    text.resize(kNoticeLimit);
    text += "...";
  }
  return text;
}

void showErrorNotice(const std::string& text) { MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONHAND); }

// Passing null brings back the modal hook; the returned runner lets a caller restore the one
// before.
TemplateDialogRunner setTemplateDialogRunner(TemplateDialogRunner runner) {
  TemplateDialogRunner previous = g_runner;
  g_runner = runner;
  return previous;
}

bool pickListActive() { return g_pickList; }

}  // namespace app

int16_t MsgDlgBox(VWindow* owner, platform::res::ResName templ) {
  g_pickList = false;
  int32_t result = -1;
  MsgBox box(templ, owner, &result, nullptr);
  // The answer is narrowed to 16 bits, which keeps the -1 of a missing template; MsgListBox
  // returns the full 32 bits.
  return static_cast<int16_t>(result);
}

int16_t MsgDlgBoxList(VWindow* owner, platform::res::ResName templ, const VCollection* strings) {
  g_pickList = false;
  int32_t result = -1;
  MsgBox box(templ, owner, &result, strings);
  return static_cast<int16_t>(result);
}

int32_t MsgListBox(VWindow* owner, platform::res::ResName templ, const VCollection* strings) {
  // Holds only while the box is built, which is as long as the dialog runs, so pickListActive is
  // true just for that time.
  g_pickList = true;
  int32_t result = -1;
  MsgBox box(templ, owner, &result, strings);
  g_pickList = false;
  return result;
}

int16_t SetMsgBoxQuiet(int16_t quiet) {
  const int16_t previous = g_quiet;
  g_quiet = quiet;
  return previous;
}

int16_t MsgBoxQuiet() { return g_quiet; }
