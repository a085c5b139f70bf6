#pragma once
// SecuritySetupDlg: the data CD set-up (template 2024). The user sets the
// CD's drive letter and the data directory, and keeps the data directory in
// step with the historical data CD: synchronising its index with the CD's
// (CD-linked items without files of their own), rebuilding an index from a
// directory's files, copying CD securities into real files, merging another
// directory, and carrying the directory over to a newer CD with the update
// log "NEWCDLOG.nnn". It runs modally inside its constructor:
//
//   SecuritySetupDlg dialog(frameWindow, appSecurityList);
//
// The CD is known by the modification time of its data folder; its index is
// read into cdList, a read-only list that never writes into the CD folder.
// Every CD file name is checked before it becomes a path
// (secdb::isSafeDataCdName): a name that would lead out of the data folder
// is left out with a message, or a log line in the update.
//
// The operations work on appSecurityList with its change journal off; its
// index is written once, by OK or Cancel. Rewritten files go through the
// price database's temporary-file saves, so a failed step leaves the file
// it would have replaced.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vfile.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/list/securitylist.h"

class RankSystemsStatus;
class SecurityListItem;

VCL_SLOT(SecuritySetupDlg);

namespace secmaint {

constexpr int kSecuritySetupTemplate = 2024;
constexpr int kIdCdDrive = 1024;
constexpr int kIdDataDirectoryText = 1026;
constexpr int kIdDataDirectoryButton = 112;
constexpr int kIdRebuildButton = 1022;
constexpr int kIdCopyButton = 1023;
constexpr int kIdSynchronizeButton = 1028;
constexpr int kIdMergeButton = 1029;
constexpr int kIdNewCdButton = 1030;
constexpr int kIdSetupHelp = 9;

constexpr uint32_t kSetupHelpContext = 75785;
constexpr uint32_t kSyncSelectHelpContext = 75780;
constexpr uint32_t kCopySelectHelpContext = 75781;
constexpr uint32_t kMergeSelectHelpContext = 75784;
inline constexpr const char* kCdSetupHelpFile = "CDSETUP.HLP";

// Message dialogs.
constexpr int kDlgDeleteLocalCopies = 2001;
constexpr int kDlgFirstCd = 2002;
constexpr int kDlgNewCd = 2003;
constexpr int kDlgDropped = 2004;
constexpr int kDlgAdded = 2005;
constexpr int kDlgUpdateExisting = 2006;
constexpr int kDlgUpdateMode = 2007;
constexpr int kDlgNewCdIntro = 2008;

// Texts.
constexpr uint32_t kIdsPercentDone = 5338;
constexpr uint32_t kIdsRebuildPickerTitle = 5351;
constexpr uint32_t kIdsRebuildConfirm = 5352;  // directory; 5353 to 5355 follow
constexpr uint32_t kIdsNoCdPath = 5361;
constexpr uint32_t kIdsNotCopied = 5362;       // name
constexpr uint32_t kIdsCopySelectTitle = 5363;
constexpr uint32_t kIdsCdUnreadable = 5364;    // drive letter
constexpr uint32_t kIdsCopyTitle = 5365;
constexpr uint32_t kIdsCopyReading = 5366;
constexpr uint32_t kIdsCopyProgress = 5367;    // done, total
constexpr uint32_t kIdsCopyWriting = 5368;
constexpr uint32_t kIdsDataDirUnopened = 5369; // directory
constexpr uint32_t kIdsSyncSelectTitle = 5370;
constexpr uint32_t kIdsDeleteLocalCopy = 5371; // name
constexpr uint32_t kIdsSyncTitle = 5373;
constexpr uint32_t kIdsSyncUpdating = 5374;
constexpr uint32_t kIdsProgress = 5375;        // done, total
constexpr uint32_t kIdsMergeSelectTitle = 5382;
constexpr uint32_t kIdsMergeTitle = 5383;      // directory
constexpr uint32_t kIdsMergeInto = 5384;       // symbol
constexpr uint32_t kIdsMergeAdd = 5385;        // symbol
constexpr uint32_t kIdsMergeReading = 5386;    // symbol
constexpr uint32_t kIdsNotMerged = 5387;       // name, directory
constexpr uint32_t kIdsSameDirectory = 5388;
constexpr uint32_t kIdsSyncAfterRebuild = 5393;
constexpr uint32_t kIdsMergePickerTitle = 5396;
constexpr uint32_t kIdsInsertCd = 5422;
constexpr uint32_t kIdsSyncCounting = 5424;
constexpr uint32_t kIdsCdNotNewer = 5453;
constexpr uint32_t kIdsDeletingDropped = 5455;
constexpr uint32_t kIdsNewSelectTitle = 5457;
constexpr uint32_t kIdsUnsafeCdName = 5458;    // symbol, file name
constexpr uint32_t kIdsUpdateDone = 5484;
constexpr uint32_t kIdsComparingBoard = 5488;
constexpr uint32_t kIdsListingNewBoard = 5489;
constexpr uint32_t kIdsAddingNew = 5490;
constexpr uint32_t kIdsGroupsBoard = 5491;
constexpr uint32_t kIdsUpdateTitle = 5492;
constexpr uint32_t kIdsUpdatingExisting = 5493;
constexpr uint32_t kIdsLookingForFiles = 5497;
constexpr uint32_t kIdsLogNotWritten = 5599;   // log path
constexpr uint32_t kIdsGiveUpQuestion = 5828;
constexpr uint32_t kIdsGaveUp = 5829;

// The update log's lines and pieces.
constexpr uint32_t kLogFailed = 5456;
constexpr uint32_t kLogFirstCd = 5459;
constexpr uint32_t kLogSymbolChanged = 5460;
constexpr uint32_t kLogAddSkipped = 5461;
constexpr uint32_t kLogDeleteSkipped = 5462;
constexpr uint32_t kLogDeleting = 5463;
constexpr uint32_t kLogAdding = 5464;
constexpr uint32_t kLogUpdating = 5465;
constexpr uint32_t kLogSecurity = 5466;
constexpr uint32_t kLogNoFile = 5467;
constexpr uint32_t kLogCdEnds = 5468;
constexpr uint32_t kLogFileEnds = 5469;
constexpr uint32_t kLogCdCovers = 5470;
constexpr uint32_t kLogBeyondCd = 5471;
constexpr uint32_t kLogLinked = 5472;
constexpr uint32_t kLogNotOnCd = 5473;
constexpr uint32_t kLogNotLoaded = 5474;
constexpr uint32_t kLogFirstCancelled = 5475;
constexpr uint32_t kLogNewCancelled = 5476;
constexpr uint32_t kLogCdRead = 5477;
constexpr uint32_t kLogCdSame = 5478;
constexpr uint32_t kLogNotNewer = 5479;
constexpr uint32_t kLogAddedCount = 5480;
constexpr uint32_t kLogDroppedCount = 5481;
constexpr uint32_t kLogDeleted = 5482;
constexpr uint32_t kLogAdded = 5483;
constexpr uint32_t kLogUpdateSkipped = 5485;
constexpr uint32_t kLogUnchanged = 5486;
constexpr uint32_t kLogRemoved = 5487;
constexpr uint32_t kLogTakenFromCd = 5494;
constexpr uint32_t kLogStamp = 5495;
constexpr uint32_t kLogNewCd = 5496;
constexpr uint32_t kLogCustomVariables = 5554;

inline constexpr const char* kUpdateLogPattern = "NEWCDLOG.%03d";

// Adds to ids the id of every "*.SEC" file of directory and of its
// one-character subfolders; a set cancel flag stops the adding.
void collectSecurityFileIds(SecurityGroup& ids, const VPathString& directory, const int16_t* cancelFlag);
// Adds ids (sorted here, repeats dropped) to a group in ascending order, so
// that each lands at the end of the group's ordered set.
void addIdsInOrder(SecurityGroup& group, std::vector<int32_t>& ids);
// The synchronisation's sets: every id of the database, and the CD's ids
// that the database holds. step (may be empty) runs before each position
// of the two passes (pass 0 the database, 1 the CD); false stops: answers
// false then.
bool buildSyncSets(const SecurityList& database, const SecurityList& cd, SecurityGroup& databaseIds,
                   SecurityGroup& chosenIds, const std::function<bool(int pass, int32_t i, int32_t n)>& step);
// The new-CD update's sets: the new CD's ids, those of them not on the old
// CD, and the database's ids that were on the old CD and are not on the new.
void buildNewCdSets(const SecurityList& database, const SecurityList& newCd, const SecurityGroup& oldCdIds,
                    SecurityGroup& newCdIds, SecurityGroup& addedIds, SecurityGroup& droppedIds);
// The first free "NEWCDLOG.nnn" of a directory.
std::string nextUpdateLogPath(const std::string& directory);
// The date of a CD (its data folder's time) as the log writes it.
std::string cdDateText(int64_t modifyTime);
// The directory last offered or accepted by mergeFromDirectory ("" at start).
VPathString& lastMergeDirectory();

}  // namespace secmaint

class SecuritySetupDlg : public VDialog {
  VCL_CLASS(SecuritySetupDlg)

 public:
  SecuritySetupDlg();  // the class registry's: builds nothing, runs nothing
  SecuritySetupDlg(VWindow* parent, SecurityList* list);
  ~SecuritySetupDlg() override;
  bool free() override;

  int32_t queryHelp(VString& helpFile) override;
  bool givenFocus() override;
  bool ok(VButton* button) override;
  bool cancel(VButton* button) override;

  // Handlers.
  bool chooseDataDirectory(VButton*);
  bool rebuildIndex(VButton*);
  bool copyFromCDClicked(VButton*);
  bool synchronizeClicked(VButton*);
  bool mergeFromDirectory(VButton*);
  bool updateFromNewCDClicked(VButton*);
  bool helpClicked(VButton*);
  bool okClicked(VButton*);
  bool cancelClicked(VButton*);
  bool driveChanged(VEditLine*);
  bool driveFocusLost(VEditLine*);

  // The operations; results as the handlers' callers see them.
  int16_t synchronizeWithCD();
  int16_t copyFromCD();
  int16_t updateFromNewCD();
  int16_t automaticSynchronization();
  int16_t deleteDroppedSecurities(SecurityGroup& ids);
  int16_t addNewSecurities(SecurityGroup& ids);
  int16_t updateGroupsFromCD();
  int16_t updateExistingSecurities(int16_t mode, SecurityGroup& addedIds);

  // The log of the running update.
  void logMessage(uint32_t textId);
  void logLine(const char* text);

  SecurityList& cdList() { return cdList_; }
  const VPathString& targetDirectory() const { return targetDirectory_; }
  int64_t cdModifyTime() const { return cdModifyTime_; }
  VEditLine* driveField() const { return drive_.get(); }
  // The path of the last update log ("" before any).
  const std::string& logPath() const { return logPath_; }

 private:
  void initDialog();
  // The shared steps: true when they succeeded (else their message was shown).
  bool readTheCd();
  bool openTheDataDirectory();
  SecurityList* appList() const;
  std::string dataDirectory() const;
  std::string driveLetterText() const;
  int64_t cdFolderTime() const;
  // The CD file name of cdList's item relative to the CD folder; empty (and
  // the message or log line given) when it is not a safe name.
  std::string safeCdName(const SecurityListItem* item, bool inLog);
  void openLog();
  void closeLog();
  void logFormatted(uint32_t id, const std::vector<std::string>& args);
  bool yieldAndCancelled() const;

  std::unique_ptr<VEditLine> drive_;
  std::unique_ptr<VTextBox> directoryText_;
  std::unique_ptr<VPushButton> directoryButton_, rebuild_, copy_, synchronize_, merge_, newCd_, ok_, cancel_, help_;
  SecurityList* callerList_ = nullptr;
  VPathString targetDirectory_;
  SecurityList cdList_;
  int64_t cdModifyTime_ = 0;
  std::unique_ptr<VFile> logFile_;
  bool logFailed_ = false;
  std::string logPath_;
  VString logText_;
  RankSystemsStatus* statusWindow_ = nullptr;
  int16_t cancelFlag_ = 0;
  VString statusTitle_, progressText_, progressPattern_;
};
