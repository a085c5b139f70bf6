/*
 * Tests a security against one numeric filter and lets the user edit that filter in a modal
 * dialog. The key alone decides where evaluate looks for a value, and passes then applies the
 * comparison code. The dialog edits an item owned by its caller and writes to it only when OK has
 * accepted the input. Other code reaches the dialog, the item maker and the field describer
 * through the functions that installScanFilterEditor registers, so that call has to come first.
 * The dialog and the describer share one replaceable description source.
 */
#include "systest/scan_filter_item.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "calendar/date.h"
#include "calendar/pricerecord.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vdictionary.h"
#include "platform/win32/msgbox.h"
#include "platform/vcl/vstring.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/security.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"

VCL_REGISTER(ScanFilterItem, VObject);
VCL_REGISTER(AddScanFilterItemDlg, VDialog);

namespace {

// Pairs a key with the number that getLiveFundamentals and liveValue both take. A key added to the
// table also needs a case in liveValue, or it yields kMissingPrice and evaluate reports Fails.
struct LiveKey {
  const char* key;
  int32_t field;
};
constexpr LiveKey kLiveKeys[] = {{"RT_EPS", 31},      {"RT_PERAT", 32},     {"RT_ESTEPS", 53},   {"RT_12MOHIGH", 27},
                                 {"RT_12MOLOW", 28},  {"RT_BETA", 54},      {"RT_DIVYIELD", 55}, {"RT_DIVIDEND", 34},
                                 {"RT_SHARESOUT", 33}, {"RT_DIVFREQ", 38}};

// Keys match without regard to case, so "rt_eps" finds RT_EPS.
bool sameKey(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

float liveValue(const LiveFundamentals& f, int32_t field) {
  switch (field) {
    case 31: return f.eps;
    case 32: return f.peRatio;
    case 53: return f.estimatedEps;
    case 27: return f.yearHigh;
    case 28: return f.yearLow;
    case 54: return f.beta;
    case 55: return f.dividendYield;
    case 34: return f.dividend;
    case 33: return f.sharesOutstanding;
    case 38: return static_cast<float>(f.dividendFrequency);
    default: return ScanFilterItem::kMissingPrice;
  }
}

// Stored fundamentals can carry either of two markers for no value, and both have to be caught
// before a number is compared.
bool isMissingFundamental(float v) { return v == ScanFilterItem::kMissingFundamental || v == NO_FUNDAMENTAL_VALUE; }

// The static is built on the first call, so a source can be set early without depending on the
// order in which files initialise their globals.
systest::FundamentalDescriptionSource& descriptionSource() {
  static systest::FundamentalDescriptionSource source;
  return source;
}

}  // namespace

void ScanFilterItem::getFrom(VArchiver& a) {
  uint32_t tag = 0;
  a >> tag;
  if (a.failed()) return;
  if (tag != kTag) {
    a.error(("ScanFilterItem: unknown record tag " + std::to_string(tag)).c_str());
    return;
  }
  // Everything is read into locals first, so a record that breaks off midway leaves the members
  // untouched.
  int32_t version = 0, code = 0;
  double v = 0.0;
  VString k;
  a >> version;
  a.getObject(&k);
  a >> code >> v;
  if (a.failed()) return;
  key = k.str();
  comparison = static_cast<int16_t>(code);
  value = static_cast<float>(v);
}

// The order of writes must mirror getFrom: tag, version, key, comparison, value. Widening the
// float to a double loses nothing, so the value comes back exactly.
void ScanFilterItem::putTo(VArchiver& a) {
  VString k(key.c_str());
  a << kTag << kVersion;
  a.putObject(&k);
  a << static_cast<int32_t>(comparison) << static_cast<double>(value);
}

// Valid only for an item created with new, as makeFilter does. The item that editFilter keeps on
// the stack must not go through here.
bool ScanFilterItem::free() {
  delete this;
  return true;
}

// The codes are the position in the dialog's comparison list plus one. Codes 1 and 2 compare
// floats exactly, and a code outside 1 to 6 lets nothing pass.
int16_t ScanFilterItem::passes(float x) const {
  switch (comparison) {
    case 1: return x == value;
    case 2: return x != value;
    case 3: return x < value;
    case 4: return x > value;
    case 5: return x <= value;
    case 6: return x >= value;
    default: return 0;
  }
}

int ScanFilterItem::evaluate(Security* s, Date* date, float* valueOut) const {
  if (!s) return NotAvailable;
  float v = kMissingPrice;
  // Holds the marker that stands for no value in the branch taken, so that one test at the end
  // serves all the sources.
  float missing = kMissingPrice;
  DateValue when = 0;
  const bool close = sameKey(key, "SECLASTCLOSE");
  if (close || sameKey(key, "SECLASTVOL")) {
    if (s->period == PERIOD_INTRADAY) {
      int32_t volume = 0;
      float last = MISSING_VALUE_FLOAT;
      Date d{DateValue(0)};
      s->lastValidClose(volume, last, d);
      if (last != MISSING_VALUE_FLOAT) {
        // An intraday volume that is missing counts as 0 here, while the loop for other periods
        // steps back to an earlier bar instead.
        v = close ? last : static_cast<float>(volume == MISSING_VALUE ? 0 : volume);
        when = d.value;
      }
    } else {
      // Walks back from the last bar to the first usable value. With 5 bars and no close at index
      // 4, the close and date of index 3 are used.
      for (int32_t i = s->recordCount - 1; i >= 0; --i) {
        const float c = s->closeAt(i);
        const int32_t vol = s->volumeAt(i);
        if (close ? c != MISSING_VALUE_FLOAT : vol != MISSING_VALUE) {
          v = close ? c : static_cast<float>(vol);
          when = s->dateAt(i);
          break;
        }
      }
    }
  } else if (const LiveKey* live = [&]() -> const LiveKey* {
               for (const LiveKey& k : kLiveKeys)
                 if (sameKey(key, k.key)) return &k;
               return nullptr;
             }()) {
    LiveFundamentals f;
    Date d{DateValue(0)};
    s->getLiveFundamentals(&f, &d, live->field);
    const float got = liveValue(f, live->field);
    // The marker used by the live data is not copied, so v keeps kMissingPrice and the final test
    // recognises it.
    if (got != MISSING_VALUE_FLOAT) v = got;
    when = d.value;
  } else {
    missing = v = kMissingFundamental;
    bool found = false;
    if (s->hasFundamentalHistory(key.c_str())) {
      // The field exists even if every stored value turns out to be missing. The result is then
      // Fails rather than NotAvailable.
      found = true;
      for (int32_t i = s->fundamentalHistoryDateCount() - 1; i >= 0; --i) {
        float x = kMissingFundamental;
        DateValue d = 0;
        if (s->getFundamentalAt(i, key.c_str(), &x, &d) && !isMissingFundamental(x)) {
          v = x;
          when = d;
          break;
        }
      }
    } else if (s->hasFundamental(key.c_str())) {
      found = true;
      float x = kMissingFundamental;
      DateValue d = 0;
      if (s->getFundamental(key.c_str(), &x, &d) && !isMissingFundamental(x)) {
        v = x;
        when = d;
      }
    } else if (sameKey(key, "EPS") || sameKey(key, "DIVIDEND")) {
      DateValue d = 0;
      const float x = sameKey(key, "EPS") ? s->lastEps(&d) : s->lastDividend(&d);
      // For these two fallbacks a zero date counts as no data, which leads to NotAvailable.
      if (!isMissingFundamental(x) && d != 0) {
        found = true;
        v = x;
        when = d;
      }
    }
    if (!found) {
      if (valueOut) *valueOut = kMissingFundamental;
      return NotAvailable;
    }
  }
  int result = Fails;
  if (v != missing && passes(v)) {
    result = Passes;
    // The date is written only on a pass. The value is written on a failure too, so a caller can
    // show what was compared.
    if (date) *date = Date(when);
  }
  if (valueOut) *valueOut = v;
  return result;
}

// ----- the dialog ----------------------------------------------------------------------------------

namespace systest {

FundamentalDescriptionSource setFundamentalDescriptionSource(FundamentalDescriptionSource source) {
  // The former source is handed back, so a caller can put it in place again later.
  FundamentalDescriptionSource old = std::move(descriptionSource());
  descriptionSource() = std::move(source);
  return old;
}

VDictionary* currentFundamentalDescriptions();

namespace {
int16_t editFilter(VWindow* parent, studies::ScanFilterFields& fields) {
  ScanFilterItem item(fields);
  // The constructor runs the dialog to its end, so accepted is final on the next line. Since item
  // is a copy, cancelling leaves fields unchanged.
  AddScanFilterItemDlg dlg(parent, &item);
  if (!dlg.accepted) return 0;
  fields = item;
  return 1;
}
VObject* makeFilter(const studies::ScanFilterFields& fields) { return new ScanFilterItem(fields); }
std::string describeField(const std::string& key) {
  if (VDictionary* d = currentFundamentalDescriptions())
    for (uint32_t i = 0; i < d->count(); ++i) {
      auto* k = dynamic_cast<VString*>(d->keyAt(i));
      auto* text = dynamic_cast<VString*>(d->valueAt(i));
      if (k && text && sameKey(k->str(), key.c_str())) return text->str();
    }
  return {};
}
}  // namespace

void installScanFilterEditor() {
  studies::setScanFilterEditor(&editFilter);
  studies::setScanFilterMaker(&makeFilter);
  studies::setScanFilterDescriber(&describeField);
}

}  // namespace systest

AddScanFilterItemDlg::AddScanFilterItemDlg() = default;

// Blocks in modal until the dialog closes, so the item must stay alive that long. With a null item
// the controls are made but nothing is filled or run.
AddScanFilterItemDlg::AddScanFilterItemDlg(VWindow* parent, ScanFilterItem* item)
    : studies::ChartDialog(platform::res::ResName(systest::kFilterTemplate), parent), item_(item) {
  ok_ = std::make_unique<VPushButton>(IDOK, this);
  ok_->setDefault();
  cancel_ = std::make_unique<VPushButton>(IDCANCEL, this);
  fields_ = std::make_unique<VComboBox>(kFieldList, this);
  comparisons_ = std::make_unique<VComboBox>(kComparisonList, this);
  value_ = std::make_unique<VEditLine>(kValueLine, this);
  help_ = std::make_unique<VPushButton>(kHelp, this);
  if (!item_) return;
  fillControls();
  modal();
}

AddScanFilterItemDlg::~AddScanFilterItemDlg() = default;

int32_t AddScanFilterItemDlg::queryHelp(VString& helpFile) {
  helpFile = appSettingsArchive.helpFile.gets();
  return 0;
}

void AddScanFilterItemDlg::fillControls() {
  ok_->uponClick(this, &AddScanFilterItemDlg::okClicked);
  cancel_->uponClick(this, &studies::ChartDialog::endClicked);
  help_->uponClick(this, &studies::ChartDialog::helpClicked);
  const std::string sep = app::idText(systest::kIdsFieldSeparator);
  int selected = -1;
  if (const auto& source = descriptionSource())
    if (VDictionary* d = source()) {
      for (uint32_t i = 0; i < d->count(); ++i) {
        auto* k = dynamic_cast<VString*>(d->keyAt(i));
        auto* text = dynamic_cast<VString*>(d->valueAt(i));
        if (!k) continue;
        const std::string key = k->str();
        // These keys are not offered, so an item that already holds one opens with no field
        // preselected.
        if (sameKey(key, "SPLIT_DATE") || sameKey(key, "RT_12MOHIDATE") || sameKey(key, "RT_12MOLODATE") ||
            sameKey(key, "RT_SICCODE"))
          continue;
        std::string line = (text ? text->str() : std::string()) + sep + sep;
        // A key shorter than 10 characters gets a third separator: RT_EPS has three before the
        // marker, RT_SHARESOUT two.
        if (key.size() < 10) line += sep;
        line += systest::kGroupMarker + key;
        const int at = fields_->appendString(line.c_str());
        // The position comes from appendString and not from i, because skipped entries make the
        // two differ.
        if (selected < 0 && sameKey(key, item_->key.c_str())) selected = at;
      }
    }
  if (selected >= 0) fields_->selectItem(selected);
  for (uint32_t i = 0; i < 6; ++i) comparisons_->appendString(app::idText(systest::kIdsComparisonFirst + i).c_str());
  comparisons_->selectItem(item_->comparison >= 1 && item_->comparison <= 6 ? item_->comparison - 1 : 0);
  // The longest float takes a sign, 39 digits, the point and six decimals, 47 characters in all,
  // so 64 are enough.
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(item_->value));
  value_->putText(text);
}

bool AddScanFilterItemDlg::okClicked(VButton*) {
  if (!item_) return endModal();
  const std::string text = value_->getText().str();
  // Only the characters are checked: "-2.5" is accepted, while "1e5" is refused because of its
  // letter.
  const bool number = !text.empty() && text.find_first_not_of("0123456789.-+") == std::string::npos;
  if (!number) {
    MsgBoxIds(0x10, this, appTitleId, systest::kIdsBadFilterValue);
    return true;
  }
  VString line;
  const int at = fields_->selectedItem();
  // The marker "->::" is 4 characters long, so a line no longer than that cannot hold a key.
  if (at < 0 || !fields_->getString(at, line) || line.str().size() <= 4) {
    MsgBoxIds(0x10, this, appTitleId, systest::kIdsNoFilterField);
    return true;
  }
  // Stored only now that every check passed.
  item_->value = static_cast<float>(std::atof(text.c_str()));
  if (const char* key = TextAfterGroupMarker(line.str().c_str())) item_->key = key;
  const int code = comparisons_->selectedItem();
  // List position 0 is stored as code 1. Without a selection the code becomes 4, greater than.
  item_->comparison = static_cast<int16_t>(code >= 0 && code < 6 ? code + 1 : 4);
  accepted = 1;
  setModalResult(1);
  return endModal();
}

namespace systest {
VDictionary* currentFundamentalDescriptions() {
  const auto& source = descriptionSource();
  return source ? source() : nullptr;
}
}  // namespace systest
