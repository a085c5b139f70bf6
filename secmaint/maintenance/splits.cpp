// Splits and distributions of the maintenance dialog: the values come from
// the parameter dialog, are checked before it closes, and the security does
// the arithmetic in memory; only a successful save replaces its file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/date.h"
#include "calendar/datevalue.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/listui.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"
#include "secmaint/maintenance/maint_text.h"
#include "secmaint/maintenance/securitymaint.h"
#include "secmaint/secmaint_common.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/treelist.h"
#include "studies/dialogs/param_dlg.h"

using namespace secmaint;

namespace secmaint {

namespace {

// Lets callers pass a null text, which becomes an empty string and so fails as a missing value.
std::string trimmed(const char* t) { return text::trimmed(t ? t : ""); }

// A whole number, blanks around it allowed.
bool wholeNumber(const std::string& text, int32_t& out) {
  // Trimming first means the end pointer must stand on the terminator: " 3 " passes, while "3x"
  // and "2.5" stop early and are refused.
  const std::string t = trimmed(text.c_str());
  if (t.empty()) return false;
  // strtol sets errno only on overflow and never clears it, so a leftover error would refuse a
  // good number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  // Where long is wider than 32 bits, strtol accepts values that the cast below would cut off,
  // hence the explicit range test.
  if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
  out = int32_t(v);
  return true;
}

}  // namespace

// Both forms lead to the same cut. A date found at zero-based record 41 gives index 42, and the
// typed number 42 also gives index 42, because record numbers count from 1. In either case records
// 0 to 41 are adjusted and record 42 is the first left alone.
RecordReference readRecordReference(const Security& security, const char* text) {
  RecordReference ref;
  Date date;
  if (date.setFromText(text ? text : "") && date.valid) {
    ref.kind = RecordReference::Date;
    // A negative result means the date has no record; index is then no usable position, so callers
    // must go through checkRecordReference before relying on it.
    ref.record = security.indexOfDate(date);
    ref.index = ref.record + 1;
    return ref;
  }
  // Text that is no valid date but holds a slash, dash or blank is taken for a mistyped date, not
  // a number. This also turns "-5" into a bad date instead of a negative record.
  if (text && std::strpbrk(text, "/- ") == nullptr) {
    ref.kind = RecordReference::Number;
    // Text without leading digits converts to 0, which the range check in checkRecordReference
    // then refuses.
    ref.record = int32_t(std::atol(text));
    ref.index = ref.record;
    return ref;
  }
  ref.kind = RecordReference::BadDate;
  return ref;
}

// Splits at the first colon, so "3 : 2" yields 3 and 2, while "3:2:1" fails because "2:1" is no
// whole number. The outputs may already be written when the result is false; use them only on
// success.
bool readRatio(const char* text, int32_t& a, int32_t& b) {
  const char* colon = text ? std::strchr(text, ':') : nullptr;
  if (!colon) return false;
  // A term of zero or below would wipe out or negate the prices.
  return wholeNumber(std::string(text, colon), a) && wholeNumber(colon + 1, b) && a > 0 && b > 0;
}

}  // namespace secmaint

namespace {

// The slash matters when the text is put back into the dialog: readRecordReference can't then
// mistake it for a record number.
std::string shortDate(DateValue value) {
  Date d(value);
  return d.formatDate(3, 3, 3, '/');
}

// The record whose close the adjustment divides by: the nearest at or
// before index - 1 that has one; -1 when none.
int32_t lastAdjustedRecord(const Security& s, int32_t index) {
  // Capping at recordCount keeps the search inside the data: with 100 records and index 120 it
  // starts at record 99.
  for (int32_t k = std::min(index, s.recordCount) - 1; k >= 0; --k)
    if (s.closeAt(k) != MISSING_VALUE_FLOAT) return k;
  return -1;
}

// Compares with the same string resource that fills the option in, ignoring case and outer blanks.
// Any other text counts as no.
bool isYes(const VString& value) {
  const std::string yes = app::idText(ParamDlg::kIdsYesWord);
  return strcasecmp(trimmed(value.gets()).c_str(), yes.c_str()) == 0;
}

// Futures and options carry real open interest; only stocks and funds keep
// pending distributions in it.
bool carriesDistributions(const Security& s) {
  int32_t type = s.securityType();
  // A type still marked as new says nothing about open interest, so the guessed type decides.
  if (type == RTSEC_TYPE_NEW) type = s.guessType();
  return type == 0 || type == 3 || type == 4;
}

}  // namespace

// Runs while the parameter dialog is still open. Each refusal shows its own message and returns
// false, leaving recordText unset; on success it holds a date or a formatted record number for the
// confirmation question.
bool SecurityMaintDlg::checkRecordReference(const VString& value, Security* s, uint32_t numberText,
                                            std::string& recordText) {
  const RecordReference ref = readRecordReference(*s, value.gets());
  switch (ref.kind) {
    case RecordReference::Date:
      if (ref.record < 0) {
        MsgBoxIds(0x30, this, appTitleId, kIdsDateNotFound);
        return false;
      }
      if (s->closeAt(ref.record) == MISSING_VALUE_FLOAT || ref.record >= s->recordCount) {
        MsgBoxIds(0x30, this, appTitleId, kIdsNoCloseOnDate);
        return false;
      }
      recordText = shortDate(dateValueFromJulian(s->dateAt(ref.record)));
      return true;
    case RecordReference::Number:
      // The number counts from 1 and is also the count of records to adjust. Zero would adjust
      // nothing, and recordCount itself is allowed and adjusts them all.
      if (ref.record <= 0 || ref.record > s->recordCount) {
        MsgBoxIds(0x30, this, appTitleId, kIdsRecordOutOfRange);
        return false;
      }
      recordText = app::formatMessage(app::idText(numberText), {app::fmt::arg(ref.record)});
      return true;
    default:
      MsgBoxCaptionId(0x30, this, appTitleId, "%s", std::string(dateErrorText()));
      return false;
  }
}

// Takes the security from adjusting_ and ignores the context argument, so the field must be set
// before the dialog runs. Declining the final question returns 0, just like a bad value.
int16_t SecurityMaintDlg::validateSplit(VString* values, int32_t) {
  Security* s = adjusting_;
  if (!s || !values) return 0;
  std::string recordText;
  if (!checkRecordReference(values[0], s, kIdsRecordNumber, recordText)) return 0;
  int32_t a = 0, b = 0;
  if (!readRatio(values[1].gets(), a, b)) {
    MsgBoxIds(0x30, this, appTitleId, kIdsBadRatio);
    return 0;
  }
  return MsgBoxIds(0x24, this, kIdsAdjustCaption, kIdsSplitQuestion, a, b, s->name.str(), recordText) == MSGBOX_YES
             ? 1
             : 0;
}

int16_t SecurityMaintDlg::validateDistribution(VString* values, int32_t) {
  Security* s = adjusting_;
  if (!s || !values) return 0;
  std::string recordText;
  if (!checkRecordReference(values[0], s, kIdsDistributionRecord, recordText)) return 0;
  // checkRecordReference hands back only the display text, so the value is read again for its
  // index.
  const RecordReference ref = readRecordReference(*s, values[0].gets());
  const std::string text = trimmed(values[1].gets());
  char* end = nullptr;
  // An empty amount becomes 0 and fails the test for being above zero.
  const double amount = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
  // The amount must also stay below the close it is taken from, or prices
  // would fall to zero or below and the open interest divide by zero.
  const int32_t k = lastAdjustedRecord(*s, ref.index);
  // With no close before the cut there is nothing to divide by, so k of -1 refuses every amount.
  // With a close of 1.25, an amount of 1.50 is refused and 1.00 passes.
  const bool belowClose = k >= 0 && amount < double(s->closeAt(k));
  // Written as a negated comparison so that a NaN, which strtod can return, is refused too.
  if (!(amount > 0.0) || !belowClose) {
    MsgBoxIds(0x30, this, appTitleId, kIdsBadAmount);
    return 0;
  }
  return MsgBoxIds(0x24, this, kIdsAdjustCaption, kIdsDistributionQuestion, amount, s->name.str(), recordText) ==
                 MSGBOX_YES
             ? 1
             : 0;
}

bool SecurityMaintDlg::splitClicked(VButton*) {
  if (!list_) return true;
  if (secmaint::processingEndOfDay()) {
    MsgBoxIds(0x10, this, appTitleId, kIdsEndOfDay);
    return true;
  }
  // The loaded security must reach the release at the end on every path after loading, including
  // cancel and failure.
  if (!holdsSecurities() || !appSecurityLoader) return true;
  const int32_t row = tree_->firstSelected();
  if (row < 0) return true;
  Security* s = appSecurityLoader->loadListItem(list_, row, 0, 0, 0, 1);
  if (!s) return true;

  ParamDlgStrings block;
  block.title = app::idText(kIdsSplitTitle).c_str();
  block.header = app::formatMessage(app::idText(kIdsSplitHeader),
                                    {app::fmt::arg(std::string(list_->getSecName(row))),
                                     app::fmt::arg(int32_t(list_->numberRecs(row))),
                                     app::fmt::arg(std::string(list_->beginDate(row)->formatDate(3, 3, 3, '/'))),
                                     app::fmt::arg(std::string(list_->endDate(row)->formatDate(3, 3, 3, '/')))})
                     .c_str();
  block.prompts[0] = app::idText(kIdsSplitRecordPrompt).c_str();
  block.prompts[1] = app::idText(kIdsSplitRatioPrompt).c_str();
  block.prompts[2] = app::idText(kIdsEpsPrompt).c_str();
  block.values[2] = app::idText(splitAdjustsEps ? ParamDlg::kIdsYesWord : ParamDlg::kIdsNoWord).c_str();
  block.helpContext = kSplitHelpContext;
  // validateSplit reads this field while the dialog runs; it is cleared afterwards so that no
  // pointer outlives the release below.
  adjusting_ = s;
  { ParamDlg ask(this, &block, this, VMethod(&SecurityMaintDlg::validateSplit), 1, 1); }
  adjusting_ = nullptr;

  if (block.accepted) {
    splitAdjustsEps = isYes(block.values[2]) ? 1 : 0;
    // The validator keeps none of its results, so the accepted texts are parsed again here.
    const RecordReference ref = readRecordReference(*s, block.values[0].gets());
    if (s->applySplit(ref.index, block.values[1].gets(), splitAdjustsEps))
      saveSecurity(s);
    else
      MsgBoxIds(0x30, this, appTitleId, kIdsAdjustFailed);
  }
  appSecurityLoader->release(s);
  return true;
}

bool SecurityMaintDlg::distributionClicked(VButton*) {
  // The maintenance modes come first, so a batch run starts without the end-of-day check and
  // without needing a single selected row.
  switch (maintenanceMode()) {
    case MaintMode::DeleteFundamentals: deleteFundamentals(); return true;
    case MaintMode::MergeNewNames: mergeNewNames(); return true;
    case MaintMode::ChangeSymbols: changeSymbols(); return true;
    case MaintMode::AddSymbols: addSymbolsFromFile(); return true;
    default: break;
  }
  if (!list_) return true;
  if (secmaint::processingEndOfDay()) {
    MsgBoxIds(0x10, this, appTitleId, kIdsEndOfDay);
    return true;
  }
  if (!holdsSecurities() || !appSecurityLoader) return true;
  if (tree_->selectedCount() > 1) {
    automaticDistribution();
    return true;
  }
  const int32_t row = tree_->firstSelected();
  if (row < 0) return true;
  Security* s = appSecurityLoader->loadListItem(list_, row, 0, 0, 0, 1);
  if (!s) return true;

  ParamDlgStrings block;
  // A stored amount fills the dialog in.
  for (int32_t r = 1; r < s->recordCount; ++r) {
    const int32_t v = s->openIntAt(r);
    if (v == 0 || v == MISSING_VALUE) continue;
    // The amount sits on the first record not adjusted. Showing the date of r - 1 makes
    // readRecordReference add one and arrive at r again.
    block.values[0] = shortDate(dateValueFromJulian(s->dateAt(r - 1))).c_str();
    // Open interest holds the amount in thousandths: 250 is shown as 0.25.
    block.values[1] = app::formatMessage(app::idText(kIdsAmountFormat), {app::fmt::arg(double(v) / 1000.0)}).c_str();
    break;
  }
  block.title = app::idText(kIdsDistributionTitle).c_str();
  block.header = app::formatMessage(app::idText(kIdsDistributionHeader),
                                    {app::fmt::arg(std::string(list_->getSecName(row))),
                                     app::fmt::arg(int32_t(list_->numberRecs(row))),
                                     app::fmt::arg(std::string(list_->beginDate(row)->formatDate(3, 3, 3, '/'))),
                                     app::fmt::arg(std::string(list_->endDate(row)->formatDate(3, 3, 3, '/')))})
                     .c_str();
  block.prompts[0] = app::idText(kIdsDistributionRecordPrompt).c_str();
  block.prompts[1] = app::idText(kIdsDistributionAmountPrompt).c_str();
  block.prompts[2] = app::idText(kIdsEpsPrompt).c_str();
  block.values[2] = app::idText(distributionAdjustsEps ? ParamDlg::kIdsYesWord : ParamDlg::kIdsNoWord).c_str();
  block.helpContext = kDistributionHelpContext;
  adjusting_ = s;
  { ParamDlg ask(this, &block, this, VMethod(&SecurityMaintDlg::validateDistribution), 1, 1); }
  adjusting_ = nullptr;

  if (block.accepted) {
    distributionAdjustsEps = isYes(block.values[2]) ? 1 : 0;
    const RecordReference ref = readRecordReference(*s, block.values[0].gets());
    const float amount = float(std::strtod(trimmed(block.values[1].gets()).c_str(), nullptr));
    // The open interest is cleared only after the adjustment succeeds, and before saving, so the
    // file never keeps an amount already applied.
    if (s->applyDividend(ref.index, amount, distributionAdjustsEps)) {
      // The amount is used up; past the last record there is none to clear.
      if (ref.index >= 0 && ref.index < s->recordCount) s->setOpenIntAt(ref.index, MISSING_VALUE);
      saveSecurity(s);
    } else {
      MsgBoxIds(0x30, this, appTitleId, kIdsAdjustFailed);
    }
  }
  appSecurityLoader->release(s);
  return true;
}

// Applies every pending amount in the selected securities after one question. The EPS option isn't
// asked for; the last answer from the single distribution dialog is used.
void SecurityMaintDlg::automaticDistribution() {
  const std::string question = app::idText(kIdsAutoDistribution1) + app::idText(kIdsAutoDistribution2) +
                               app::idText(kIdsAutoDistribution3);
  if (MsgBoxCaptionId(0x24, this, appTitleId, "%s", question) != MSGBOX_YES) return;
  secdb::WaitCursor wait;
  SecurityGroup group;
  // Selection is kept as ids because the sort below moves the rows; row numbers taken now would
  // point at other securities.
  collectSelected(group);
  const int32_t oldKey = list_->sortKey();
  if (oldKey != 1) list_->setSortOrder(1);
  for (int32_t row = 0; row < list_->count(); ++row) {
    if (!group.contains(int32_t(list_->securityId(row)))) continue;
    Security* s = appSecurityLoader->loadListItem(list_, row, 0, 0, 0, 1);
    if (!s) continue;
    bool applied = false;
    if (carriesDistributions(*s)) {
      // Each amount adjusts the records before its own. With amounts at records 10 and 30, records
      // 0 to 9 are adjusted twice and 10 to 29 once.
      for (int32_t r = 1; r < s->recordCount; ++r) {
        const int32_t v = s->openIntAt(r);
        if (v == 0 || v == MISSING_VALUE) continue;
        // A refused amount keeps its record's open interest.
        if (!s->applyDividend(r, float(double(v) / 1000.0), distributionAdjustsEps)) continue;
        s->setOpenIntAt(r, MISSING_VALUE);
        applied = true;
      }
    }
    // One save covers all amounts of a security; one without an applied amount is not written.
    if (applied) saveSecurity(s);
    appSecurityLoader->release(s);
  }
  // Restores the user's order, which the list keeps after the dialog closes.
  if (oldKey != 1) list_->setSortOrder(oldKey);
}
