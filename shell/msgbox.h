#pragma once
// The program's message boxes: printf-style boxes with the caption and the
// format given as string ids or as text, the learning-mode information
// dialog, message dialogs from named templates, the quiet switch that turns
// boxes into lines of the Event Status Monitor while work runs unattended,
// and the error notice.
//
// Formats are checked against their arguments (shell/checked_format.h): a
// conversion without a fitting argument stays in the text as written and is
// reported in the error log. Messages are cut to 1023 characters.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "shell/checked_format.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/resource.h"
#include "platform/win32/types.h"

class VWindow;
class VCollection;

// The style word: buttons (bits 0-3), icon (4-7), default button (8-11),
// modality (12-13). Values in use: 16 stop, 48 exclamation, 80 information
// (all with OK), 36 question Yes/No, 35 question Yes/No/Cancel, 292 Yes/No
// with No the default.
using MsgBoxStyle = int32_t;
// The answer: 0 OK, 1 Yes, 2 No, 3 Cancel, 4 Abort, 5 Retry, 6 Ignore.
using MsgBoxResult = int32_t;
constexpr MsgBoxResult MSGBOX_OK = 0;
constexpr MsgBoxResult MSGBOX_YES = 1;
constexpr MsgBoxResult MSGBOX_NO = 2;
constexpr MsgBoxResult MSGBOX_CANCEL = 3;
constexpr MsgBoxResult MSGBOX_ABORT = 4;
constexpr MsgBoxResult MSGBOX_RETRY = 5;
constexpr MsgBoxResult MSGBOX_IGNORE = 6;

VCL_SLOT(MsgBox);

// A box as an object: constructing it shows the box (or, while quiet, logs
// it) and stores the answer. It has no state of its own. Its record's base
// is VDialog; the C++ base becomes VDialog with the window library.
class MsgBox : public VObject {
  VCL_CLASS(MsgBox)

 public:
  MsgBox() = default;
  // A message box; result may be null.
  MsgBox(MsgBoxStyle style, MsgBoxResult* result, VWindow* owner, const char* caption, const char* text);
  // The learning dialog (template 100 of the program itself).
  MsgBox(VWindow* owner, const char* text, const char* helpFile, uint32_t helpContext);
  // A message dialog from a template of the resource module, with a list of
  // VString objects or none; result gets what the dialog ended with, -1
  // when the template cannot be shown.
  MsgBox(platform::res::ResName templ, VWindow* owner, int32_t* result, const VCollection* strings);
  ~MsgBox() override;
};

namespace app {

constexpr size_t kMessageBufferSize = 1024;
constexpr size_t kNoticeBufferSize = 2000;
constexpr size_t kNoticeLimit = 300;
constexpr int kLearningTemplateId = 100;

// The Windows flags of a style word; with no parent the box is
// system-modal for the modality 0x1000, else task-modal.
UINT messageBoxFlags(MsgBoxStyle style, bool hasParent);
// A Windows answer as a MsgBoxResult; anything else (a failure) is Cancel.
MsgBoxResult resultOfAnswer(int answer);
// What a quiet box answers by its buttons.
MsgBoxResult quietAnswer(MsgBoxStyle style);
// The text of a string id as shown (private-label expansion); empty when
// the id is missing.
std::string idText(UINT id);
// Formats into a buffer of size bytes; faults go to the error log.
std::string formatMessage(std::string_view format, std::initializer_list<fmt::Arg> args,
                          size_t size = kMessageBufferSize);

MsgBoxResult messageBox(MsgBoxStyle style, VWindow* owner, const std::string& caption, std::string_view format,
                        std::initializer_list<fmt::Arg> args);
void learningBox(VWindow* owner, std::string_view format, std::initializer_list<fmt::Arg> args);
// The notice's text: formatted into 2000 bytes, then cut after 300
// characters with "..." added.
std::string noticeText(std::string_view format, std::initializer_list<fmt::Arg> args);
void showErrorNotice(const std::string& text);

// A template dialog as the shell asks for it; the window layer runs it with
// the dialog procedures (until then it goes through the modal hook, kind
// Dialog, with this request as the object).
struct TemplateDialogRequest {
  enum class Kind { Learning, Message, PickList };
  Kind kind = Kind::Message;
  HINSTANCE module = nullptr;
  std::string templ;  // "#100" or the template's name
  HWND parent = nullptr;
  std::string text;                // the learning text
  std::string helpFile;            // "" for none
  uint32_t helpContext = 0;
  std::vector<std::string> lines;  // the list's non-empty strings
  bool hasList = false;
};
using TemplateDialogRunner = INT_PTR (*)(const TemplateDialogRequest& request);
// Returns the runner it replaces; null restores the modal hook.
TemplateDialogRunner setTemplateDialogRunner(TemplateDialogRunner runner);
// Whether the running template dialog is the pick list of MsgListBox.
bool pickListActive();

}  // namespace app

template <class... A>
MsgBoxResult MsgBoxIds(MsgBoxStyle style, VWindow* owner, UINT captionId, UINT formatId, const A&... args) {
  return app::messageBox(style, owner, app::idText(captionId), app::idText(formatId), {app::fmt::arg(args)...});
}
template <class... A>
MsgBoxResult MsgBoxCaptionId(MsgBoxStyle style, VWindow* owner, UINT captionId, const char* format, const A&... args) {
  return app::messageBox(style, owner, app::idText(captionId), format ? format : "", {app::fmt::arg(args)...});
}
template <class... A>
MsgBoxResult MsgBoxFormatId(MsgBoxStyle style, VWindow* owner, const char* caption, UINT formatId, const A&... args) {
  return app::messageBox(style, owner, caption ? caption : "", app::idText(formatId), {app::fmt::arg(args)...});
}
template <class... A>
MsgBoxResult MsgBoxText(MsgBoxStyle style, VWindow* owner, const char* caption, const char* format, const A&... args) {
  return app::messageBox(style, owner, caption ? caption : "", format ? format : "", {app::fmt::arg(args)...});
}

template <class... A>
void LearningBox(VWindow* owner, const char* format, const A&... args) {
  app::learningBox(owner, format ? format : "", {app::fmt::arg(args)...});
}
template <class... A>
void LearningBoxId(VWindow* owner, UINT formatId, const A&... args) {
  app::learningBox(owner, app::idText(formatId), {app::fmt::arg(args)...});
}

// What the template dialog ended with, -1 when it cannot be shown.
int16_t MsgDlgBox(VWindow* owner, platform::res::ResName templ);
int16_t MsgDlgBoxList(VWindow* owner, platform::res::ResName templ, const VCollection* strings);
// The chosen line's index, an extra button's id (4-8), or -1.
int32_t MsgListBox(VWindow* owner, platform::res::ResName templ, const VCollection* strings);

// The quiet switch (non-zero: quiet); returns the setting before.
int16_t SetMsgBoxQuiet(int16_t quiet);
int16_t MsgBoxQuiet();

// The error notice of the class library: at most 300 characters and "...".
template <class... A>
void ErrorNoticeF(const char* format, const A&... args) {
  app::showErrorNotice(app::noticeText(format ? format : "", {app::fmt::arg(args)...}));
}
