#pragma once
// The directory picker and the import dialog's small directory list.
//
// PathChangeDlg lets the user choose a data directory on the one file
// dialog (platform/wincore/commdlg.h) in its old form, with a template of
// this library ("PathChangeDlg", or "TmplPathChangeDlg") and the hook
// PathChangeDlgHookProc: the hook hides the file controls, keeps the drive
// combo, the folder list and the label of the folder shown, and lists in
// box 1732 the securities the shown folder holds, in every price-data
// format the program reads. It runs inside its constructor:
//
//   int16_t accepted = 0;
//   PathChangeDlg picker(&accepted, parent, &path, 0, nullptr);
//   if (accepted) ... path holds the chosen folder
//
// OK with no folder highlighted in the list accepts the folder shown; with
// one highlighted, the dialog opens that folder and stays. The process's
// current directory is the caller's path (as given) afterwards, accepted or
// not. Only one picker runs at a time: the hook finds it through one
// program-wide pointer.
//
// The listing (listDirectorySecurities) needs no window: per format kind a
// header line (string 7001 with the format's name), then the names (the
// symbols of TeleChart 2000 data), at most 76 of a format and then a marker
// line; a blank line between formats. The application's list answers for
// its own directory and format without reading anything.
//
// PathListBox is a list box of drives and folders bound to a dialog's
// control: changeToPath makes a folder current and lists its entries,
// selectedPath turns the chosen entry back into a path ("[sub]" to "sub",
// "[-x-]" to "x:").
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/wincore/commdlg.h"

class SecurityList;
class VWindow;

VCL_SLOT(PathChangeDlg);
VCL_SLOT(PathListBox);

namespace secmaint {

constexpr uint32_t kIdsPickerTitle = 919;
constexpr uint32_t kIdsShowSecurities = 5397;
constexpr uint32_t kIdsHideSecurities = 5398;
constexpr uint32_t kPickerHelpContext = 59396;
constexpr int kIdSecuritiesBox = 1732;
constexpr int kIdShowHideButton = 1545;
// Posted by the picker to itself after the dialog changed folders.
constexpr UINT kRelistMessage = WM_USER + 1000;
// The file dialog's command that ends it without a file (IDABORT), and the
// mark the picker posts with it.
constexpr int kEndCommand = 3;
constexpr LPARAM kEndMark = 42;
constexpr int kListedPerFormat = 76;
inline constexpr const char* kMoreSecuritiesLine = "** All securities not listed **";
inline constexpr const char* kNoSecuritiesLine = "No Securities in Directory";
inline constexpr const char* kPickerTemplate = "PathChangeDlg";

// The lines of a directory's securities in every format; true when any
// format had one. own is the caller's list for reading, made when needed and
// freed while the application's list answers.
bool listDirectorySecurities(const std::string& directory, std::unique_ptr<SecurityList>& own,
                             std::vector<std::string>& lines);

}  // namespace secmaint

class PathChangeDlg : public VObject {
  VCL_CLASS(PathChangeDlg)

 public:
  PathChangeDlg();  // the class registry's: empty, runs nothing
  // Runs the picker: *result 1 and path changed when the user accepted a
  // folder, else 0 and path unchanged. titleId 0: string 919; a null
  // template: "PathChangeDlg".
  PathChangeDlg(int16_t* result, VWindow* parent, VPathString* path, uint32_t titleId, const char* templateName);
  ~PathChangeDlg() override;
  bool free() override;

  // The hook's messages; nonzero when handled.
  UINT_PTR dialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  // Lists a directory's securities into the box (while it is shown, and
  // only when the directory is another one than the box shows).
  void listSecurities(HWND listBox, const std::string& directory);

  // The picker the hook forwards to; null when none runs.
  static PathChangeDlg* current();

 private:
  int16_t run(VPathString* path, uint32_t titleId, const char* templateName);
  void relist(HWND dialog);
  void toggleSecurities(HWND dialog);

  VWindow* owner_ = nullptr;
  VPathString listedDirectory_;
  std::unique_ptr<SecurityList> ownList_;
  int16_t boxShowsSecurities_ = 1;
  int accepted_ = 0;
  std::string chosenDirectory_;
};

// The common-dialog hook of the picker.
UINT_PTR PathChangeDlgHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

class PathListBox : public VListBox {
  VCL_CLASS(PathListBox)

 public:
  PathListBox();  // the class registry's
  PathListBox(int id, VWindow* dialog);
  // A box of its own on a frame of its parent.
  PathListBox(const VFrame& frame, VWindow* parent);
  bool free() override;

  // 1 when the box now lists that folder (a bare drive "x:" lists its
  // root); 0 for an empty path, a file, or no such folder.
  int16_t changeToPath(VPathString* path);
  // The chosen entry as a path, in the box's own string object (changed
  // in place); null when nothing is chosen.
  VPathString* selectedPath();

 private:
  VPathString selected_;
};
