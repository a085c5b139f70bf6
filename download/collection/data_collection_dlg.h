#pragma once
// DataCollectionDlg: the dialog in which the user collects prices and
// fundamentals of checked securities of a price-data directory from a data
// service, and the set-up of a scheduled download (opened with the event,
// its OK stores the choices into the event instead of collecting).
//
// It works on the program's open security list, or, for an event that
// names another directory or format, on a list of its own; the checked
// securities are kept by id in "SECURITY.SLC" of the directory (menu) or in
// the event. Collect builds the download list (requests.h) and runs the
// download session; afterwards the list is refilled and the portfolio
// exchange gets the new prices. The schedule is busy meanwhile.
//
// With the news radio (a service that offers news) the dialog grows a
// headline panel: Collect fetches the headlines, Get Stories the stories of
// the chosen ones, which are filed in the news directory and read in the
// outside news reader (news.h).
//
// Template 2034 (collection.zrc); the dialog runs modally in its
// constructor.
#include <cstdint>
#include <memory>
#include <string>

#include "download/collection/requests.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "platform/vclwin/vtimer.h"
#include "secdb/derived/checklist.h"
#include "secdb/derived/securitygroup.h"

class DownloadEvent;
class SecurityList;
class TabMultiListBox;
struct ServiceModuleTable;
class TreeList;

namespace collection {

constexpr int kCollectionTemplate = 2034;
constexpr int32_t kCollectionHelp = 60435;
constexpr unsigned kIdsCollectCaption = 2109, kIdsNothingToFetch = 2110, kIdsBadDate = 2112,
                   kIdsDuplicateSymbol = 2113, kIdsRecollectToday = 2481, kIdsLimitPassed = 5372,
                   kIdsCheckedCount = 5164, kIdsNoSecurities = 5161, kIdsForeignFormat = 7003,
                   kIdsAllSecurities = 5285, kIdsSortByName = 5269, kIdsSortBySymbol = 5270, kIdsSorting = 5301,
                   kIdsFirstNotice = 2450, kIdsEndOfDay = 875;
constexpr const char* kSelectionFile = "SECURITY.SLC";

// Controls of template 2034.
enum : int {
  kIdTree = 1100, kIdCount = 1119, kIdCollect = 1210, kIdAdd = 1202, kIdService = 1211, kIdDirectory = 4,
  kIdClose = 2, kIdHelp = 9, kIdDirectoryText = 6, kIdCheckAll = 102, kIdUncheckAll = 103, kIdCheckSelected = 48,
  kIdToggleSelected = 51, kIdDate = 1208, kIdDateLabel = 1209, kIdWhatGroup = 1218, kIdPrices = 1213,
  kIdNews = 1212, kIdFindGroup = 39, kIdFindSymbol = 40, kIdFindName = 41, kIdFind = 42, kIdGroupCombo = 44,
  kIdSortCombo = 43, kIdSortLabel = 232, kIdGroupLabel = 231, kIdHeadlines = 1215, kIdSelectAllHeadlines = 1216,
  kIdClearHeadlines = 1217, kIdGetStories = 1214, kIdHeadlineTime = 1219, kIdReadNews = 1220,
};

// The headline panel opens by this factor of the dialog's height.
constexpr double kNewsHeightFactor = 1.51875;

// Reads and writes the checked securities of a directory.
bool readSelection(const std::string& directory, SecurityGroup& into);
bool writeSelection(const std::string& directory, SecurityGroup& from);

}  // namespace collection

VCL_SLOT(DataCollectionDlg);

class DataCollectionDlg : public VDialog {
  VCL_CLASS(DataCollectionDlg)

 public:
  DataCollectionDlg();  // the class registry's: no controls
  DataCollectionDlg(VWindow* parent, DownloadEvent* event);
  ~DataCollectionDlg() override;
  bool free() override;
  bool close() override;
  bool resized(int, int) override { return true; }
  int32_t queryHelp(VString& helpFile) override;
  bool ok(VButton* button) override { return onOk(button); }
  bool cancel(VButton* button) override { return onOk(button); }

  void initialize();
  void fillSecurityList();
  int16_t updateCount(int32_t row);
  int16_t onSecurityDoubleClick(int32_t row);
  bool onCheckButton(VButton* button);
  bool onFindText(VEditBox* = nullptr);
  bool onFindByChange(VButton* radio);
  bool onShowPending(VTimer* = nullptr);
  bool onSortChange(VComboBox* = nullptr);
  bool onGroupChange(VComboBox* = nullptr);
  bool onChangeDirectory(VButton* = nullptr);
  bool onChooseService(VButton* = nullptr);
  bool onModeChange(VButton* radio);
  bool onCollect(VButton* = nullptr);
  bool onOk(VButton* button);
  bool onHelp(VButton* = nullptr);
  bool onHeadlineSelect(VListBox* = nullptr);
  bool onSelectAllHeadlines(VButton* = nullptr);
  bool onClearHeadlines(VButton* = nullptr);
  bool onGetStories(VButton* = nullptr);
  bool onReadNews(VButton* = nullptr);

  void loadHeadlines();
  void buildStoryRequests();
  void fileStories();

  void applyServiceFeatures();
  bool getServiceInfo(ServiceInfoRecord* record, int16_t* fundFlag, int16_t* countFlag);
  bool checkPhoneNumber();
  bool hasDuplicateSymbols();
  bool askRecollectToday();
  void buildPriceRequests();
  void saveSelection(SecurityGroup* target);

  // What the collection built, for the session and the tests.
  collection::RequestList built;
  int16_t requestsBuilt = 0;
  DownloadEvent* event = nullptr;
  int16_t accepted = 0;
  int32_t collectMode = 0;
  int16_t newsMode = 0;
  int32_t savedHeight = 0;
  // The headline list holds what the module gave (one for the process).
  static int16_t headlinesLoaded;
  CheckListSelection selection;
  SecurityGroup selectionGroup;
  std::string savedGroupPath;
  int32_t pendingShowIndex = -1;
  std::unique_ptr<VTimer> findTimer;
  std::string serviceName, netName;
  SecurityList* list = nullptr;
  // Sessions run by Collect, for the tests.
  int sessionsRun = 0;

  TreeList* tree = nullptr;
  std::unique_ptr<VTextBox> countText, directoryText, dateLabel, sortLabel, groupLabel;
  std::unique_ptr<VPushButton> collectButton, addButton, serviceButton, directoryButton, closeButton, helpButton;
  std::unique_ptr<VPushButton> checkButtons[4];
  std::unique_ptr<VEditLine> dateEdit, findEdit;
  std::unique_ptr<VExclusiveGroup> whatGroup, findGroup;
  std::unique_ptr<VRadioButton> pricesRadio, newsRadio, bySymbolRadio, byNameRadio;
  std::unique_ptr<VComboBox> groupCombo, sortCombo;
  std::unique_ptr<TabMultiListBox> headlineList;
  std::unique_ptr<VPushButton> selectAllHeadlinesButton, clearHeadlinesButton, storiesButton, readNewsButton;
  std::unique_ptr<VTextBox> headlineTime;

 private:
  void openList();
  void fillGroupCombo();
  bool usesOpenList() const;
  Date collectionDate(bool* valid);
  std::unique_ptr<SecurityList> ownList_;
  bool tookOpenList_ = false;
  bool doubleClick_ = false;
  bool constructing_ = true;
  // The module whose headlines the list shows, kept loaded while it does:
  // its headlines and their story keys live in the loaded module.
  std::unique_ptr<ServiceModuleTable> headlineModule_;
  void releaseHeadlineModule();
};
