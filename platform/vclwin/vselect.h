#pragma once
// The class library's small modal dialogs: the open and save file dialog
// (the window core's one file dialog), a line of text, a choice from a
// list, a yes/no question and an about box. All run through the modal
// hook: FileChooser, Input and ListSelect requests carry a
// platform::DialogSession (client: the object, clientKind its class name);
// the questions are message boxes.
#include <string>
#include <vector>

#include "platform/vcl/vcollection.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vwindow.h"

VCL_SLOT(VFileSelect);
VCL_SLOT(VInput);
VCL_SLOT(VListSelect);
VCL_SLOT(VYesNo);
VCL_SLOT(VAbout);

class VFileSelect : public VObject {
  VCL_CLASS(VFileSelect)

 public:
  // The ids of the input box's and the list's controls.
  VFileSelect() = default;
  // Asks for a file to open (it must exist) or to save as: in `directory`
  // (null or empty: the current one), proposing `fileName` (a name or a
  // pattern such as "*.CSV"), with `filter` as pairs of description and
  // patterns separated by '|' ("Text files (*.txt)|*.txt|All|*.*") or a
  // single pattern, and `title`. On OK the full path goes into `chosen`,
  // the current directory becomes the file's folder, and the answer is
  // true; Cancel answers false.
  static bool openCommonDlg(VWindow* parent, VPathString& chosen, const char* directory, const char* fileName,
                            const char* filter, const char* title);
  static bool saveCommonDlg(VWindow* parent, VPathString& chosen, const char* directory, const char* fileName,
                            const char* filter, const char* title);
};

class VInput : public VObject {
  VCL_CLASS(VInput)

 public:
  static constexpr int kPromptId = 100;
  static constexpr int kTextId = 101;
  VInput() = default;
  // A line of text: shows the prompt and `text`, which gets the answer on
  // OK (true); Cancel leaves it (false).
  static bool dialog(VWindow* owner, const char* prompt, VString& text, const char* title = nullptr,
                     int limit = 255);
};

class VListSelect : public VObject {
  VCL_CLASS(VListSelect)

 public:
  static constexpr int kListId = 101;
  VListSelect() = default;
  // One of the items (their order kept): its index, -1 when cancelled.
  static int dialog(VWindow* owner, const char* caption, const std::vector<std::string>& items);
  // The same for a collection of VString objects.
  static int dialog(VWindow* owner, const char* caption, const VCollection* items);
};

class VYesNo : public VObject {
  VCL_CLASS(VYesNo)

 public:
  VYesNo() = default;
  // True for Yes.
  static bool ask(VWindow* owner, const char* question, const char* title = nullptr);
};

class VAbout : public VObject {
  VCL_CLASS(VAbout)

 public:
  VAbout() = default;
  static void show(VWindow* owner, const char* text, const char* title = nullptr);
};
