#pragma once
// The composite security dialogs of the Security menu's Composites command.
//
// CompositeDlg (template 2043) lists the composites of the application's
// security list: name, first and last date, the trading days of its
// period. New and Edit run CompositeEditDlg and list again when it saved.
//
// CompositeEditDlg (template 2044) edits one composite: name, period (a new
// composite's until its first member is added), method, members and their
// weights. An existing composite shows "Loading..." with its controls
// disabled until the posted 2087 loads it; a composite whose file does not
// load says so and the editor closes with nothing changed. OK builds the
// records (Cancel while building sets the abort request the build polls)
// and saves the file through a temporary file, the old one left when the
// save fails.
//
// The member chooser and the directory picker belong to security
// maintenance, above this library: the program installs them with
// setMemberPicker and setDirectoryPicker. Without one the button that
// needs it stays disabled.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "shell/windows/tablistbox.h"
#include "studies/dialogs/dialog_common.h"

class Security;
class SecurityGroup;
class SecurityList;

VCL_SLOT(CompositeDlg);
VCL_SLOT(CompositeEditDlg);

namespace composites {

constexpr int kListTemplate = 2043, kEditTemplate = 2044;
// CompositeDlg's controls.
constexpr int kCompositeList = 102, kDirectoryText = 5, kNewButton = 45, kEditButton = 59, kDirectoryButton = 4,
              kCloseButton = 2, kHelpButton = 9;
// CompositeEditDlg's controls.
constexpr int kNameLine = 102, kMethodBox = 116, kPeriodText = 1113, kPeriodBox = 107, kMemberList = 105,
              kWeightLine = 115, kAddButton = 1202, kRemoveButton = 106;
constexpr UINT kLoadMessage = 2087;

constexpr uint32_t kHelpList = 58373, kHelpNew = 58374, kHelpExisting = 58375, kHelpAdd = 58376;

constexpr uint32_t kIdsDaily = 901, kIdsWeekly = 902, kIdsMonthly = 903, kIdsYearly = 904;
constexpr uint32_t kIdsNewTitle = 922, kIdsEditTitle = 923, kIdsAddCaption = 926;
constexpr uint32_t kIdsNoComposites = 1120, kIdsNoMembers = 1121;
constexpr uint32_t kIdsNoFileName = 1054, kIdsNotCreated = 1056, kIdsNotWritten = 1057;
constexpr uint32_t kIdsBuildFailed = 5010, kIdsTwoMembers = 5011, kIdsForeignList = 5060, kIdsNotOffered = 5358;
constexpr uint32_t kIdsNotSaved = 25101, kIdsAddPrompt = 25102, kIdsNotLoaded = 25103;
constexpr const char* kLoadingText = "Loading...";
constexpr const char* kSymbolPositionsText =
    "Based on your Ormivex service plan, you are limited to the number of symbols that may be accessed per day. "
    "You may not have enough available symbol positions to download all data. Because a composite is an "
    "intersection of available data, your composite may consist of local data only.";
constexpr const char* kLocalDataText =
    "Based on your Ormivex service plan, you are limited to the number of symbols that may be accessed per day. "
    "Some symbols in this composite are using only local data.";

// The period and method tables, in the boxes' order.
struct Entry {
  int16_t code;
  uint32_t textId;
};
inline constexpr Entry kPeriods[] = {{'D', kIdsDaily}, {'W', kIdsWeekly}, {'M', kIdsMonthly}, {'Y', kIdsYearly}};
inline constexpr Entry kMethods[] = {{0, 924}, {2, 932}, {3, 933}, {4, 934}, {5, 935}};

// The trading-days text of a period byte ("ALL", "M-F", "OTH", "S-H" ...).
std::string tradingDaysText(uint8_t period);
// The name of a period code: 901 for 'D' and every daily mask.
std::string periodName(int16_t period);

// Whether the free symbol positions cover the members: unlimited, free at
// least the count, or the members outside today's universe within free.
struct PositionRights {
  uint32_t limit = 0xFFFFFFFFu;
  int universeSize = 0;
  std::function<bool(const char* symbol)> inUniverse;
};
bool symbolPositionsSuffice(const PositionRights& rights, const Security& composite);
// The run time's rights of the data service.
PositionRights dataServiceRights();

// The member chooser: the securities of request.list that request.offered
// lets through, chosen into request.group; true when the user accepted.
// chosenList may be set to another list the user chose in (the caller
// frees it).
struct MemberRequest {
  VWindow* owner = nullptr;
  SecurityList* list = nullptr;
  SecurityGroup* group = nullptr;
  uint32_t helpContext = kHelpAdd;
  std::string caption, okText, prompt;
  uint32_t refusalId = kIdsNotOffered;
  std::function<bool(SecurityList* list, int32_t row)> offered;
  SecurityList* chosenList = nullptr;
};
using MemberPicker = std::function<bool(MemberRequest& request)>;
MemberPicker setMemberPicker(MemberPicker picker);
// The directory picker: true when the user chose another directory, which
// it leaves in directory.
using DirectoryPicker = std::function<bool(VWindow* parent, VPathString& directory)>;
DirectoryPicker setDirectoryPicker(DirectoryPicker picker);
// Whether the data server is connected (the program: RTServer's).
using ConnectedSource = bool (*)();
ConnectedSource setConnectedSource(ConnectedSource source);

// The Composites command over the application's list.
void runComposites(VWindow* parent);

}  // namespace composites

class CompositeDlg : public studies::ChartDialog {
  VCL_CLASS(CompositeDlg)

 public:
  CompositeDlg();  // the class registry's
  explicit CompositeDlg(VWindow* parent);
  ~CompositeDlg() override;
  int32_t queryHelp(VString& helpFile) override;

  // The composites list filled again from the security list.
  void fillList();

 private:
  bool newClicked(VButton*);
  bool editClicked(VButton*);
  bool directoryClicked(VButton*);
  bool closeClicked(VButton*);
  bool listDoubleClicked(VListBox*);
  void edit(int32_t index);

  std::unique_ptr<TabListBox> list_;
  std::unique_ptr<VTextBox> directory_;
  std::unique_ptr<VPushButton> new_, edit_, directoryButton_, close_, help_;
  SecurityList* securities_ = nullptr;
};

class CompositeEditDlg : public studies::ChartDialog {
  VCL_CLASS(CompositeEditDlg)

 public:
  CompositeEditDlg();  // the class registry's
  CompositeEditDlg(int16_t* saved, VWindow* parent, SecurityList* list, int32_t compositeIndex);
  ~CompositeEditDlg() override;
  int32_t queryHelp(VString& helpFile) override;
  bool winDispatch(UINT msg, WPARAM wParam, LPARAM lParam) override;

  const Security* composite() const { return composite_; }

 private:
  void load();
  void fillBoxes();
  void fillMembers();
  void enableOk();
  void periodChosen(int entry);
  bool memberClicked(VListBox*);
  bool periodSelected(VComboBox*);
  bool methodSelected(VComboBox*);
  bool nameChanged(VEditLine*);
  bool weightDone(VEditLine*);
  bool addClicked(VButton*);
  bool removeClicked(VButton*);
  bool okClicked(VButton*);
  bool cancelClicked(VButton*);
  void setControlsEnabled(bool on);

  std::unique_ptr<VEditLine> name_;
  std::unique_ptr<VComboBox> method_;
  std::unique_ptr<VTextBox> periodText_;
  std::unique_ptr<VComboBox> period_;
  std::unique_ptr<TabListBox> members_;
  std::unique_ptr<VEditLine> weight_;
  std::unique_ptr<VPushButton> add_, remove_, ok_, cancel_, help_;
  Security* composite_ = nullptr;  // owned
  int16_t* saved_ = nullptr;
  SecurityList* list_ = nullptr;
  int32_t index_ = -1;
  VPathString directory_;
  uint32_t helpContext_ = composites::kHelpNew;
  bool loading_ = false;
};
