#pragma once
// How much end-of-day history a new chart loads and shows:
//
// LoadOptionsDlg (template 2029) edits the load mode (all, the last N, ask
// each time), the display mode (all, the last M), the spaces past the last
// record and, for the application's settings only, the tick option; on a
// batch event's ChartDataSettings record the "ask" mode cannot be chosen
// and the tick option is neither shown nor stored. OK refuses a load count
// below 1 (5225) before it looks at the display count (5226), and more
// than 400 spaces (5227); negative spaces become 0.
//
// PropOptionsDlg (template 2052) is the chart-properties form on the
// application's settings: load count, spaces and the tick option, with an
// accepted flag.
//
// LoadRangeDlg (template 2020) asks the first and last record to load, each
// as a date (any character other than a digit) or a record number from 1 to
// the record count (5229); a date must parse (the parser's error text) and
// lie within the given dates (5228 names both). On OK: result 1, the dates
// entered (an empty Date where a number was), the numbers entered (-1 where
// a date was). The caption is the caller's prompt, which names the
// security. installLoadRangeDialog makes it the loader's load-range dialog.
//
// Every message has the stop icon and the application title.
#include <cstdint>
#include <memory>
#include <string>

#include "calendar/date.h"
#include "platform/vcl/vclass.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "studies/dialogs/dialog_common.h"
#include "studies/dialogs/chart_data_settings.h"

namespace studies {
constexpr uint32_t kLoadOptionsHelp = 51221;
constexpr uint32_t kIdsLoadCountBelowOne = 5225;
constexpr uint32_t kIdsDisplayCountBelowOne = 5226;
constexpr uint32_t kIdsTooManySpaces = 5227;
constexpr uint32_t kIdsDateOutside = 5228;
constexpr uint32_t kIdsRecordOutside = 5229;
constexpr int32_t kMaxSpaces = 400;

// The loader's load-range dialog becomes LoadRangeDlg (start-up calls it).
void installLoadRangeDialog();
}  // namespace studies

VCL_SLOT(LoadOptionsDlg);
VCL_SLOT(PropOptionsDlg);
VCL_SLOT(LoadRangeDlg);

class LoadOptionsDlg : public studies::ChartDialog {
  VCL_CLASS(LoadOptionsDlg)

 public:
  static constexpr int kTemplate = 2029;
  static constexpr int kLoadGroup = 102, kLoadAll = 105, kLoadLast = 120, kLoadAsk = 104;
  static constexpr int kLoadCountText = 110, kLoadCountEdit = 121;
  static constexpr int kDisplayGroup = 106, kDisplayAll = 107, kDisplayLast = 108;
  static constexpr int kDisplayCountText = 111, kDisplayCountEdit = 109;
  static constexpr int kSpacesText = 116, kSpacesEdit = 122, kTickBox = 123;

  LoadOptionsDlg();  // the class registry's: no controls
  LoadOptionsDlg(VWindow* parent, ChartDataSettings* record);
  ~LoadOptionsDlg() override;
  int32_t queryHelp(VString& helpFile) override;

 private:
  bool okClicked(VButton* button);

  std::unique_ptr<VExclusiveGroup> loadGroup_, displayGroup_;
  std::unique_ptr<VRadioButton> loadAll_, loadLast_, loadAsk_, displayAll_, displayLast_;
  std::unique_ptr<VTextBox> loadCountText_, displayCountText_, spacesText_;
  std::unique_ptr<VEditLine> loadCount_, displayCount_, spaces_;
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
  std::unique_ptr<VCheckBox> tick_;
  ChartDataSettings* record_ = nullptr;
};

class PropOptionsDlg : public studies::ChartDialog {
  VCL_CLASS(PropOptionsDlg)

 public:
  static constexpr int kTemplate = 2052;

  PropOptionsDlg();  // the class registry's: no controls
  explicit PropOptionsDlg(VWindow* parent);
  ~PropOptionsDlg() override;
  int32_t queryHelp(VString& helpFile) override;

  int16_t accepted = 0;

 private:
  bool okClicked(VButton* button);

  std::unique_ptr<VTextBox> loadText_, recordsText_, spacesText_;
  std::unique_ptr<VEditLine> loadCount_, spaces_;
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
  std::unique_ptr<VCheckBox> tick_;
};

class LoadRangeDlg : public studies::ChartDialog {
  VCL_CLASS(LoadRangeDlg)

 public:
  static constexpr int kTemplate = 2020;
  static constexpr int kFromText = 101, kToText = 102, kFromEdit = 103, kToEdit = 104;
  static constexpr int kCountText = 105, kCountValue = 106, kHintText = 109;

  LoadRangeDlg();  // the class registry's: no controls
  LoadRangeDlg(int16_t* result, Date* from, Date* to, int32_t* fromNumber, int32_t* toNumber, int32_t recordCount,
               VWindow* parent, const char* prompt);
  ~LoadRangeDlg() override;

 private:
  // One field: a date within the range or a record number; false (after
  // the message) when it is neither.
  bool readField(VEditLine* edit, Date& date, int32_t& number);
  bool okClicked(VButton* button);

  std::unique_ptr<VTextBox> fromText_, toText_, countText_, countValue_, hintText_;
  std::unique_ptr<VEditLine> from_, to_;
  std::unique_ptr<VPushButton> ok_, cancel_;
  int16_t* result_ = nullptr;
  Date* fromDate_ = nullptr;
  Date* toDate_ = nullptr;
  int32_t* fromNumber_ = nullptr;
  int32_t* toNumber_ = nullptr;
  int32_t recordCount_ = 0;
  Date rangeFrom_{DateValue(0)};
  Date rangeTo_{DateValue(0)};
};
