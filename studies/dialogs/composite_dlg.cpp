/*
 * Lists the composites of the application's security list and edits one of them, in two modal
 * dialogs that run inside their own constructors. The list dialog hands the editor the composite's
 * ordinal, or -1 for a new one, and refills its rows when the editor reports a save. The editor
 * works on a Security it owns; an existing one is loaded by a posted message once the window is
 * up. OK builds the composite, saves it and updates the list, in that order. The global abort and
 * building flags let Cancel interrupt a load or a build. The member picker, directory picker and
 * connection test are replaceable functions.
 */
#include "studies/dialogs/composite_dlg.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>
#include <utility>

#include "calendar/date.h"
#include "platform/base/path.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/wincore/controls.h"
#include "platform/wincore/dialog.h"
#include "rt/dataservicerights.h"
#include "rt/rtserver.h"
#include "secdb/derived/composite.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secdb/shellhooks.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(CompositeDlg, VDialog);
VCL_REGISTER(CompositeEditDlg, VDialog);

namespace composites {

namespace {

constexpr MsgBoxStyle kInformation = 80, kExclamation = 48;

// A static inside the function exists from the first call on, so a picker can be set from another
// file's static initialiser. It is empty until then, and callers test it before use.
MemberPicker& memberPicker() {
  static MemberPicker picker;
  return picker;
}
DirectoryPicker& directoryPicker() {
  static DirectoryPicker picker;
  return picker;
}
bool runTimeConnected() { return RTServer::IsConnected(); }
// Not null at any time, since setConnectedSource puts runTimeConnected back for a null source;
// okClicked calls it untested.
ConnectedSource g_connected = &runTimeConnected;

std::string text(uint32_t id) { return app::loadString(id); }

// The weekday bits from Monday to Sunday; Tuesday to Thursday count
// inverted (a clear bit is a trading day).
constexpr uint8_t kDayBits[7] = {0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x80};
// In the order of kDayBits. Each day needs a letter of its own, so Thursday is H, Saturday D and
// Sunday S.
constexpr char kDayLetters[] = "MTWHFDS";

}  // namespace

// An odd value is itself a letter code, such as 'W' (0x57), and is returned as that letter. An
// even value is a set of day bits: 0x44 has Monday and Friday set and Tuesday to Thursday clear,
// so all five trade and the text is M-F.
std::string tradingDaysText(uint8_t period) {
  if (period & 1) return std::string(1, static_cast<char>(period));
  if (period == 0xC6) return "ALL";
  if (period == 0x44) return "M-F";
  if (period == 0x46) return "M-D";
  bool trades[7];
  int count = 0;
  for (int d = 0; d < 7; ++d) {
    const bool set = (period & kDayBits[d]) != 0;
    // 0x64 sets Monday, Tuesday and Friday; Tuesday's set bit means a day off, so Monday,
    // Wednesday, Thursday and Friday trade. That makes two runs and ends as OTH.
    trades[d] = (d >= 1 && d <= 3) ? !set : set;
    count += trades[d];
  }
  // Both extremes leave before the run search: without a day off no run has a start. 0x38 sets
  // just the three inverted bits and gives S-S.
  if (count == 0) return "S-S";
  if (count == 7) return "ALL";
  // Runs in the cyclic week: a run starts on a trading day after a day off.
  int starts = 0, first = -1;
  for (int d = 0; d < 7; ++d)
    if (trades[d] && !trades[(d + 6) % 7]) {
      ++starts;
      first = d;
    }
  if (starts != 1) return "OTH";
  // The walk wraps past Sunday: 0xC4 starts at S (6) and goes on through Monday to Friday, giving
  // S-F. It ends because at least one day is off.
  int last = first;
  while (trades[(last + 1) % 7]) last = (last + 1) % 7;
  char out[4];
  std::snprintf(out, sizeof out, "%c-%c", kDayLetters[first], kDayLetters[last]);
  return out;
}

// An odd code other than the three letters has no name and gives an empty string; an even one is a
// set of trading days and counts as daily.
std::string periodName(int16_t period) {
  switch (period) {
    case 'W':
      return text(kIdsWeekly);
    case 'M':
      return text(kIdsMonthly);
    case 'Y':
      return text(kIdsYearly);
    default:
      return (period & 1) ? std::string() : text(kIdsDaily);
  }
}

// Only members outside the symbol universe need a free position. With a limit of 500 and 498 in
// use, 2 are free: three members of which one is already in the universe fit, three new ones do
// not. Without an inUniverse function each member counts as new.
bool symbolPositionsSuffice(const PositionRights& rights, const Security& composite) {
  if (rights.limit == CDataServiceRights::kUnlimited) return true;
  // A universe already larger than the limit gives 0 free positions, not a negative number.
  const int64_t free = std::max<int64_t>(0, int64_t(rights.limit) - rights.universeSize);
  const int32_t members = composite.componentCount();
  if (free >= members) return true;
  int64_t outside = 0;
  for (int32_t i = 0; i < members; ++i) {
    const char* symbol = composite.componentSymbol(i);
    if (!rights.inUniverse || !rights.inUniverse(symbol ? symbol : "")) {
      if (++outside > free) return false;
    }
  }
  return true;
}

PositionRights dataServiceRights() {
  PositionRights r;
  r.limit = g_appDataServiceRights.GetEntitlementLimit(SERVICE_SYMBOL_POSITIONS);
  r.universeSize = g_appDataServiceRights.GetSymbolUniverseSize();
  r.inUniverse = [](const char* symbol) { return g_appDataServiceRights.IsSymbolInSymbolUniverse(symbol) != 0; };
  return r;
}

// Returns the picker it replaces, so a caller can put it back later.
MemberPicker setMemberPicker(MemberPicker picker) { return std::exchange(memberPicker(), std::move(picker)); }
DirectoryPicker setDirectoryPicker(DirectoryPicker picker) {
  return std::exchange(directoryPicker(), std::move(picker));
}
ConnectedSource setConnectedSource(ConnectedSource source) {
  return std::exchange(g_connected, source ? source : &runTimeConnected);
}

// The constructor returns when the user has closed the dialog, so there is nothing to call on the
// object.
void runComposites(VWindow* parent) { CompositeDlg dialog(parent); }

}  // namespace composites

using namespace composites;

// ----- CompositeDlg ----------------------------------------------------------------------------

CompositeDlg::CompositeDlg() = default;

CompositeDlg::CompositeDlg(VWindow* parent) : securities_(appSecurityList) {
  buildFromTemplate(platform::res::ResName(kListTemplate), parent);
  list_ = std::make_unique<TabListBox>(kCompositeList, this);
  directory_ = std::make_unique<VTextBox>(kDirectoryText, this);
  new_ = std::make_unique<VPushButton>(kNewButton, this);
  edit_ = std::make_unique<VPushButton>(kEditButton, this);
  edit_->setDefault();
  directoryButton_ = std::make_unique<VPushButton>(kDirectoryButton, this);
  close_ = std::make_unique<VPushButton>(kCloseButton, this);
  help_ = std::make_unique<VPushButton>(kHelpButton, this);
  for (VWindow* w : std::initializer_list<VWindow*>{list_.get(), directory_.get(), new_.get(), edit_.get(),
                                                   directoryButton_.get(), close_.get(), help_.get()})
    w->setFont(studies::dialogFont(), false);
  list_->uponDblClick(this, &CompositeDlg::listDoubleClicked);
  new_->uponClick(this, &CompositeDlg::newClicked);
  edit_->uponClick(this, &CompositeDlg::editClicked);
  directoryButton_->uponClick(this, &CompositeDlg::directoryClicked);
  close_->uponClick(this, &CompositeDlg::closeClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  // Decided once here: a directory picker has to be set before the dialog is opened for the button
  // to work.
  directoryButton_->enable(static_cast<bool>(directoryPicker()));

  if (securities_ && !securities_->isLoaded()) secdb::openSecurityList(securities_);
  const float stops[] = {0.465f, 0.633f, 0.81f};
  list_->setTabStops(stops, 3);
  fillList();
  if (securities_) directory_->putText(securities_->directory().gets());
  // Without a security list the window is built but not run.
  if (!securities_) return;
  studies::alignToMainFrame(this);
  modal();
}

CompositeDlg::~CompositeDlg() = default;

int32_t CompositeDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return kHelpList;
}

// The n-th row is the n-th composite of the unfiltered list, and CompositeEditDlg::load counts the
// same way to find it again. The group filter is removed for that reason, and a change to the
// order or the selection of rows has to be made in both places.
void CompositeDlg::fillList() {
  list_->clearList();
  int rows = 0;
  if (securities_) {
    securities_->setGroupFilter(nullptr, nullptr);
    if (securities_->formatKind() == FORMAT_OWN) {
      for (int32_t i = 0; i < securities_->count(); ++i) {
        if (!securities_->isCompositeAt(i)) continue;
        std::string row = securities_->getSecName(i);
        row += "\t";
        row += securities_->beginDate(i)->formatDate(2, 2, 3, '/');
        row += "\t";
        row += securities_->endDate(i)->formatDate(2, 2, 3, '/');
        row += "\t" + tradingDaysText(securities_->period(i));
        list_->appendString(row.c_str());
        ++rows;
      }
    }
  }
  if (rows > 0) {
    list_->selectItem(0);
    edit_->enable(true);
  } else {
    // The notice takes up a row of the list, so Edit is switched off to keep it from being opened
    // as a composite; double clicks pass through the same test in editClicked.
    list_->appendString(app::loadString(kIdsNoComposites).c_str());
    edit_->enable(false);
  }
}

bool CompositeDlg::newClicked(VButton*) {
  if (!securities_ || securities_->formatKind() != FORMAT_OWN) {
    MsgBoxIds(kInformation, this, appTitleId, kIdsForeignList);
    return true;
  }
  edit(-1);
  return true;
}

bool CompositeDlg::editClicked(VButton*) {
  if (!edit_->isEnabled()) return true;
  edit(list_->selectedItem());
  return true;
}

bool CompositeDlg::listDoubleClicked(VListBox*) { return editClicked(nullptr); }

// index is the row among the composites, not the row in the security list. The editor is finished
// when its constructor returns, and saved is set only after a successful save, so a cancelled edit
// leaves rows and selection alone.
void CompositeDlg::edit(int32_t index) {
  int16_t saved = 0;
  { CompositeEditDlg editor(&saved, this, securities_, index); }
  if (saved) fillList();
}

bool CompositeDlg::directoryClicked(VButton*) {
  if (!directoryPicker() || !securities_) return true;
  // A copy, so that backing out of the picker leaves the list's own directory unchanged.
  VPathString directory = securities_->directory();
  if (!directoryPicker()(this, directory)) return true;
  if (chdir(directory.gets()) != 0) {
    // The list is opened from the path itself all the same.
  }
  // The directory must change before the list is opened again, and the rows are filled last, from
  // the newly opened list.
  securities_->changeDirectory(directory.gets());
  secdb::openSecurityList(securities_);
  directory_->putText(securities_->directory().gets());
  fillList();
  return true;
}

bool CompositeDlg::closeClicked(VButton*) {
  setModalResult(0);
  return endModal();
}

// ----- CompositeEditDlg ------------------------------------------------------------------------

CompositeEditDlg::CompositeEditDlg() = default;

// A negative index starts an empty composite at once. Otherwise the controls stay disabled behind
// a loading text until load() has run. Without a list the constructor returns before the modal
// loop.
CompositeEditDlg::CompositeEditDlg(int16_t* saved, VWindow* parent, SecurityList* list, int32_t compositeIndex)
    : saved_(saved), list_(list), index_(compositeIndex) {
  if (notifier) notifier->beginWait();
  buildFromTemplate(platform::res::ResName(kEditTemplate), parent);
  name_ = std::make_unique<VEditLine>(kNameLine, this);
  method_ = std::make_unique<VComboBox>(kMethodBox, this);
  periodText_ = std::make_unique<VTextBox>(kPeriodText, this);
  period_ = std::make_unique<VComboBox>(kPeriodBox, this);
  members_ = std::make_unique<TabListBox>(kMemberList, this);
  weight_ = std::make_unique<VEditLine>(kWeightLine, this);
  add_ = std::make_unique<VPushButton>(kAddButton, this);
  remove_ = std::make_unique<VPushButton>(kRemoveButton, this);
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  ok_->setDefault();
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  help_ = std::make_unique<VPushButton>(kHelpButton, this);
  members_->uponClick(this, &CompositeEditDlg::memberClicked);
  period_->uponChange(this, &CompositeEditDlg::periodSelected);
  method_->uponChange(this, &CompositeEditDlg::methodSelected);
  name_->uponEvent(this, nullptr, &CompositeEditDlg::nameChanged, nullptr, nullptr);
  weight_->uponEvent(this, nullptr, nullptr, nullptr, &CompositeEditDlg::weightDone);
  add_->uponClick(this, &CompositeEditDlg::addClicked);
  remove_->uponClick(this, &CompositeEditDlg::removeClicked);
  ok_->uponClick(this, &CompositeEditDlg::okClicked);
  cancel_->uponClick(this, &CompositeEditDlg::cancelClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);

  const float stops[] = {0.393f, 0.754f};
  members_->setTabStops(stops, 2);
  // Cleared at the start, so that leaving by Cancel or after a failure reports nothing saved.
  if (saved_) *saved_ = 0;
  ok_->enable(false);
  if (index_ < 0) {
    helpContext_ = kHelpNew;
    composite_ = new Security();
    composite_->isComposite = 1;
    period_->show();
    periodText_->hide();
    setTitle(app::loadString(kIdsNewTitle).c_str());
    if (list_) directory_ = list_->directory();
    fillBoxes();
    fillMembers();
  } else {
    helpContext_ = kHelpExisting;
    periodText_->hide();
    period_->hide();
    setControlsEnabled(false);
    members_->clearList();
    members_->appendString(kLoadingText);
    setTitle(kLoadingText);
    loading_ = true;
    // Posted rather than called, so that the load starts from the modal loop, with the window
    // already placed. loading_ is set first because load() returns at once without it.
    PostMessage(hwnd(), kLoadMessage, 0, 0);
  }
  if (notifier) notifier->endWait();
  if (!list_) return;
  studies::alignToMainFrame(this);
  modal();
}

// The editor owns composite_, whether it was made here or loaded, and frees it after a save as
// well as after Cancel.
CompositeEditDlg::~CompositeEditDlg() { delete composite_; }

int32_t CompositeEditDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return static_cast<int32_t>(helpContext_);
}

bool CompositeEditDlg::winDispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kLoadMessage) return ChartDialog::winDispatch(msg, wParam, lParam);
  load();
  dispatchResult = 0;
  return true;
}

void CompositeEditDlg::setControlsEnabled(bool on) {
  members_->enable(on);
  name_->enable(on);
  method_->enable(on);
  weight_->enable(on);
  // Adding needs a member picker; without one the button stays off when the other controls come
  // on.
  add_->enable(on && static_cast<bool>(memberPicker()));
  remove_->enable(on);
}

// Runs once, for the posted message. It has three ways out: the user cancelled, the security could
// not be loaded, or the loaded one becomes composite_ and the controls are filled from it. The
// first two close the dialog with result 0.
void CompositeEditDlg::load() {
  if (!loading_) return;
  if (list_) directory_ = list_->directory();
  int32_t item = -1;
  // index_ counts composites only: with composites at list rows 2, 5 and 9, index_ 1 finds row 5.
  // If none matches, item stays -1 and the load counts as failed.
  for (int32_t i = 0, seen = 0; list_ && i < list_->count(); ++i) {
    if (!list_->isCompositeAt(i)) continue;
    if (seen++ == index_) {
      item = i;
      break;
    }
  }
  Security* loaded = nullptr;
  std::string file;
  if (item >= 0 && appSecurityLoader) {
    file = list_->filename(item);
    appCompositeBuilding = 1;
    loaded = appSecurityLoader->newSecurityOfItem(list_, item);
  }
  // From here on Cancel closes the dialog instead of asking for an abort.
  loading_ = false;
  if (appAbortRequest) {
    // Both flags are global; one left set would carry over into the next load or build. The partly
    // loaded security belongs to nobody else yet, so it is freed here.
    appAbortRequest = appCompositeBuilding = 0;
    delete loaded;
    setModalResult(0);
    endModal();
    return;
  }
  appAbortRequest = appCompositeBuilding = 0;
  if (!loaded || !loaded->isLoaded) {
    // Nothing to edit: say why and leave everything as it was.
    delete loaded;
    MsgBoxIds(kExclamation, this, appTitleId, kIdsNotLoaded, file.empty() ? "?" : file.c_str());
    setModalResult(0);
    endModal();
    return;
  }
  delete composite_;
  composite_ = loaded;
  periodText_->show();
  periodText_->putText(periodName(composite_->storedPeriod).c_str());
  name_->putText(composite_->name.gets());
  setTitle(app::loadString(kIdsEditTitle).c_str());
  setControlsEnabled(true);
  fillBoxes();
  fillMembers();
  // Filling the name counts as no change.
  ok_->enable(false);
}

// A stored period that matches no entry, as for a new composite, takes the first entry, and
// periodChosen writes its code into the composite. An unknown method leaves the method box without
// a selection; okClicked then keeps the composite's own method.
void CompositeEditDlg::fillBoxes() {
  period_->clearList();
  int chosen = -1;
  for (size_t k = 0; k < std::size(kPeriods); ++k) {
    period_->appendString(app::loadString(kPeriods[k].textId).c_str());
    if (composite_ && composite_->storedPeriod == kPeriods[k].code) chosen = static_cast<int>(k);
  }
  if (chosen >= 0) {
    period_->selectItem(chosen);
  } else {
    period_->selectItem(0);
    periodChosen(0);
  }
  method_->clearList();
  int method = -1;
  for (size_t k = 0; k < std::size(kMethods); ++k) {
    method_->appendString(app::loadString(kMethods[k].textId).c_str());
    if (composite_ && composite_->compositeMethod == kMethods[k].code) method = static_cast<int>(k);
  }
  method_->selectItem(method);
}

// Rows follow the component order, so a row number is a component index for the weight and remove
// handlers. The notice for an empty composite also occupies row 0, which is why those handlers
// test componentCount() first. Refilling drops the selection, so Remove goes off until a member is
// clicked.
void CompositeEditDlg::fillMembers() {
  members_->clearList();
  const int32_t n = composite_ ? composite_->componentCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    std::string name = composite_->componentName(i) ? composite_->componentName(i) : "";
    if (name.size() > 22) name.resize(22);
    char weight[64];
    std::snprintf(weight, sizeof weight, "%.2f", double(composite_->componentWeight(i)));
    const std::string row = name + "\t" + (composite_->componentSymbol(i) ? composite_->componentSymbol(i) : "") +
                            "\t" + weight;
    members_->appendString(row.c_str());
  }
  if (n == 0) members_->appendString(app::loadString(kIdsNoMembers).c_str());
  remove_->enable(false);
}

// Only ever switches OK on, and only with at least one member; removeClicked switches it off when
// the last member goes.
void CompositeEditDlg::enableOk() {
  if (!ok_->isEnabled()) ok_->enable(composite_ && composite_->componentCount() > 0);
}

// The text is set even while it is hidden, because addClicked later shows it in place of the box.
// The stored period set here also decides which securities the picker may offer.
void CompositeEditDlg::periodChosen(int entry) {
  if (entry < 0 || entry >= static_cast<int>(std::size(kPeriods)) || !composite_) return;
  periodText_->putText(app::loadString(kPeriods[entry].textId).c_str());
  composite_->storedPeriod = composite_->period = kPeriods[entry].code;
  enableOk();
}

bool CompositeEditDlg::memberClicked(VListBox*) {
  if (!composite_ || composite_->componentCount() == 0) return true;
  remove_->enable(true);
  const int i = members_->selectedItem();
  char weight[64];
  std::snprintf(weight, sizeof weight, "%.2f", double(composite_->componentWeight(i)));
  weight_->putText(weight);
  return true;
}

bool CompositeEditDlg::periodSelected(VComboBox*) {
  periodChosen(period_->selectedItem());
  return true;
}

bool CompositeEditDlg::methodSelected(VComboBox*) {
  enableOk();
  return true;
}

bool CompositeEditDlg::nameChanged(VEditLine*) {
  if (!loading_) enableOk();
  return true;
}

bool CompositeEditDlg::weightDone(VEditLine*) {
  if (!composite_ || composite_->componentCount() == 0) return true;
  const int i = members_->selectedItem();
  if (i < 0) return true;
  VString typed;
  weight_->getText(typed);
  // Its leading number, 0 without one.
  const float weight = std::strtof(typed.gets(), nullptr);
  // An unchanged weight must not count as an edit, or merely leaving the field would enable OK.
  if (weight == composite_->componentWeight(i)) return true;
  composite_->setComponentWeight(i, weight);
  fillMembers();
  // fillMembers has cleared the selection, so the edited member is selected again.
  members_->selectItem(i);
  enableOk();
  return true;
}

// Lets the picker choose securities from this list or from another one it opens, then adds those
// that pass the offered test, each with weight 1. The request and the chosen group live on this
// stack frame, so the picker must be done with them when it returns.
bool CompositeEditDlg::addClicked(VButton*) {
  if (!composite_ || !memberPicker()) return true;
  const int periodEntry = period_->selectedItem();
  const std::string periodText = periodEntry >= 0 ? app::loadString(kPeriods[periodEntry].textId)
                                                  : periodName(composite_->storedPeriod);
  SecurityGroup chosen;
  MemberRequest request;
  request.owner = this;
  request.list = list_;
  request.group = &chosen;
  request.caption = app::loadString(kIdsAddCaption);
  request.okText = "Add";
  request.prompt = app::fmt::formatArgs(app::loadString(kIdsAddPrompt), 0, periodText.c_str()).text;
  Security* composite = composite_;
  // Refuses rows out of range, symbols already in the composite in upper or lower case, other
  // composites, and securities of another period. The period is compared by its low byte. It reads
  // the composite at each call, so it also sees members added a moment ago.
  request.offered = [composite](SecurityList* list, int32_t row) {
    if (!list || row < 0 || row >= list->count()) return false;
    const char* symbol = list->getSecSymbol(row);
    for (int32_t m = 0; m < composite->componentCount(); ++m) {
      const char* member = composite->componentSymbol(m);
      if (member && symbol && platform::path::equalNoCase(member, symbol)) return false;
    }
    return list->period(row) == static_cast<uint8_t>(composite->storedPeriod) && !list->isCompositeAt(row);
  };
  const bool accepted = memberPicker()(request);
  SecurityList* from = request.chosenList ? request.chosenList : list_;
  if (accepted && from && chosen.count() > 0) {
    // Null stands for the composite's own list; members from another list are added together with
    // that list's directory.
    const VPathString* directory = from == list_ ? nullptr : &from->directory();
    // The offered test is repeated for each chosen row: if two rows carry the same symbol, the
    // first is added and the second is then refused as a duplicate.
    for (int32_t i = 0; i < from->count(); ++i)
      if (chosen.contains(static_cast<int32_t>(from->securityId(i))) && request.offered(from, i))
        composite_->addComponent(from, i, 1.0f, directory);
    fillMembers();
    members_->selectItem(composite_->componentCount() - 1);
    // The members were matched to the period, so from the first addition on it is shown as plain
    // text and can no longer be chosen.
    if (period_->isVisible()) {
      period_->hide();
      periodText_->show();
    }
    enableOk();
  }
  // A list opened by the picker passes to this method, accepted or not, and is freed only here,
  // after its last use. The editor's own list must survive.
  if (request.chosenList && request.chosenList != list_) delete request.chosenList;
  return true;
}

bool CompositeEditDlg::removeClicked(VButton*) {
  const int i = members_->selectedItem();
  if (!composite_ || i < 0 || composite_->componentCount() == 0) return true;
  composite_->removeComponent(i);
  fillMembers();
  // Set directly instead of through enableOk, because removing the last member has to switch OK
  // off.
  ok_->enable(composite_->componentCount() > 0);
  return true;
}

// Writes name and method into the composite, builds it, saves it and then updates the list. With
// OK disabled there is nothing to save, and the dialog just closes with result 0.
bool CompositeEditDlg::okClicked(VButton*) {
  if (!composite_ || !ok_->isEnabled()) {
    setModalResult(0);
    return endModal();
  }
  if (notifier) notifier->beginWait();
  VString name;
  name_->getText(name);
  composite_->name = name.gets();
  composite_->isComposite = 1;
  const int methodEntry = method_->selectedItem();
  const int16_t method = methodEntry >= 0 ? kMethods[methodEntry].code : composite_->compositeMethod;
  // A difference or a ratio is defined for exactly two members. The dialog stays open for the user
  // to correct this, and endWait balances the beginWait above.
  if (composite_->componentCount() != 2 && (method == COMPOSITE_DIFFERENCE || method == COMPOSITE_RATIO)) {
    MsgBoxIds(kInformation, this, appTitleId, kIdsTwoMembers);
    if (notifier) notifier->endWait();
    return true;
  }
  // Only a notice; the build goes on.
  if (g_connected() && !symbolPositionsSuffice(dataServiceRights(), *composite_))
    MsgBoxCaptionId(kInformation, this, appTitleId, "%s", kSymbolPositionsText);
  composite_->setCompositeMethod(method);
  // A composite that already has a file keeps it; only one without a path gets a new file name.
  if (composite_->filePath.isEmpty() && list_) composite_->filePath = list_->makeFileName(composite_);
  // An old abort request would stop the build at once, so it is cleared first. While the building
  // flag is set, cancelClicked asks for an abort instead of closing.
  appAbortRequest = 0;
  appCompositeBuilding = 1;
  ok_->enable(false);
  // A failed build is reported, and the save below still takes place.
  if (!composite_->buildComposite()) MsgBoxIds(kInformation, this, appTitleId, kIdsBuildFailed);
  appAbortRequest = appCompositeBuilding = 0;
  // The list has to be loaded before it takes part in the save and the update. The index is tried
  // first; the security files are scanned only if that did not load it.
  if (list_ && !list_->isLoaded()) {
    list_->readIndex(this);
    if (!list_->isLoaded()) list_->scanSecurityFiles(this);
  }
  // 0 is success; 1 to 3 each add their reason to the message, and another code shows the general
  // text alone.
  const int16_t result = composite_->save(list_);
  if (result == 0) {
    if (saved_) *saved_ = 1;
  } else {
    std::string message = app::loadString(kIdsNotSaved);
    if (result == 1) message += app::loadString(kIdsNoFileName);
    else if (result == 2) message += app::loadString(kIdsNotCreated);
    else if (result == 3) message += app::loadString(kIdsNotWritten);
    MsgBoxCaptionId(kExclamation, this, appTitleId, "%s", message.c_str());
  }
  // Updated only after a successful save, so the list does not describe a composite that was not
  // written.
  if (result == 0 && list_) list_->updateSecurity(composite_);
  if (notifier) notifier->endWait();
  setModalResult(result == 0 ? 1 : 0);
  return endModal();
}

// During a load or build the composite is in use, so Cancel only raises the abort flag and leaves
// the dialog open. After a load, load() sees the flag, frees what it got and closes the dialog.
bool CompositeEditDlg::cancelClicked(VButton*) {
  if (loading_ || appCompositeBuilding) {
    appAbortRequest = 1;
    return true;
  }
  setModalResult(0);
  return endModal();
}
