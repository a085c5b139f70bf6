#pragma once
// One fundamental filter of a scan and the dialog that makes or edits it.
//
// ScanFilterItem reads one field of a security (the last close or volume,
// a live fundamental "RT_...", or a stored fundamental by its name) and
// compares it with its number: evaluate gives 0 passes, 1 fails (also when
// the field has no value), 2 not available (a stored field the security
// does not have). Archive: long tag 0x22009918, long version 1, the key as
// a VString object, the comparison as a long, the value as a double. A
// record with another tag fails the whole read and leaves the item as it
// was.
//
// AddScanFilterItemDlg (template 2009) runs modally from its constructor.
// OK checks the value text (digits, point and signs: else 5577) and the
// field chosen (else 5578) and stores nothing until both pass. The field
// list shows "description<sep><sep>[<sep>]->::KEY" for each entry of the
// fundamental descriptions, which the program hands over through
// setFundamentalDescriptionSource (none: an empty list).
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/vclwin/vcontrols.h"
#include "platform/vclwin/vdialog.h"
#include "studies/dialogs/dialog_common.h"
#include "studies/dialogs/scan_settings.h"

class Date;
class Security;
class VDictionary;

VCL_SLOT(ScanFilterItem);
VCL_SLOT(AddScanFilterItemDlg);

class ScanFilterItem : public VObject, public studies::ScanFilterFields {
  VCL_CLASS(ScanFilterItem)

 public:
  static constexpr uint32_t kTag = 0x22009918u;
  static constexpr int32_t kVersion = 1;
  enum Result : int { Passes = 0, Fails = 1, NotAvailable = 2 };
  static constexpr float kMissingPrice = -32080.0f;
  static constexpr float kMissingFundamental = -32080.117f;

  ScanFilterItem() = default;
  explicit ScanFilterItem(const studies::ScanFilterFields& f) : studies::ScanFilterFields(f) {}

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  int evaluate(Security* security, Date* date, float* value) const;
  int16_t passes(float x) const;
};

namespace systest {

constexpr int kFilterTemplate = 2009;
constexpr uint32_t kIdsFieldSeparator = 5417;
constexpr uint32_t kIdsComparisonFirst = 5571;  // to 5576, in code order
constexpr uint32_t kIdsBadFilterValue = 5577;
constexpr uint32_t kIdsNoFilterField = 5578;
constexpr const char* kGroupMarker = "->::";

using FundamentalDescriptionSource = std::function<VDictionary*()>;
FundamentalDescriptionSource setFundamentalDescriptionSource(FundamentalDescriptionSource source);

// The scan set-up's editor: installs AddScanFilterItemDlg as studies'
// filter editor.
void installScanFilterEditor();

}  // namespace systest

class AddScanFilterItemDlg : public studies::ChartDialog {
  VCL_CLASS(AddScanFilterItemDlg)

 public:
  enum Control { kFieldList = 1044, kComparisonList = 1045, kValueLine = 1046, kHelp = 9 };

  AddScanFilterItemDlg();
  AddScanFilterItemDlg(VWindow* parent, ScanFilterItem* item);
  ~AddScanFilterItemDlg() override;

  int32_t queryHelp(VString& helpFile) override;
  bool okClicked(VButton* button);

  int16_t accepted = 0;
  VComboBox* fieldList() const { return fields_.get(); }
  VComboBox* comparisonList() const { return comparisons_.get(); }
  VEditLine* valueLine() const { return value_.get(); }
  VPushButton* okButton() const { return ok_.get(); }

 private:
  void fillControls();
  ScanFilterItem* item_ = nullptr;
  std::unique_ptr<VPushButton> ok_, cancel_, help_;
  std::unique_ptr<VComboBox> fields_, comparisons_;
  std::unique_ptr<VEditLine> value_;
};
