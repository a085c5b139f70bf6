#pragma once
// ZEV_SecProperty: the "Security Properties" dialog (template 5184) over a
// security-list item or a real-time record: description (at most 35 characters), symbol (15),
// type, and for the dated and option types the expiration, for the option
// types also the underlying symbol (7) and the strike. A change of the type
// re-reads the controls into the item at once and enables the edits the
// new type has. OK stores the controls into the item; the caller applies
// it to its security.
//
// ZEV_SecurityType_Combo: the type combo; subclassed, it lists the eight
// types with their values as item data and chooses Stock.
#include <cstdint>

#include "platform/mfcwin/afxwin.h"

struct LIST_ITEM_STORAGE_STRUCT;
class RTSec_Base;

namespace secmaint {

constexpr UINT kSecPropertyTemplate = 5184;
constexpr int kIdTypeCombo = 8010;
constexpr int kIdDescription = 8013;
constexpr int kIdSymbol = 8018;
constexpr int kIdUnderlying = 5108;
constexpr int kIdExpiration = 5105;
constexpr int kIdStrike = 5106;

// The kinds the dialog tells apart.
enum class TypeKind { Plain, Dated, Option };
TypeKind typeKind(int type);

}  // namespace secmaint

class ZEV_SecurityType_Combo : public CComboBox {
 public:
  int GetSelectedType() const;
  // A value outside the table changes nothing.
  void SelectType(int value);

 protected:
  void PreSubclassWindow() override;
};

class ZEV_SecProperty : public CDialog {
 public:
  ZEV_SecProperty(CWnd* parent, LIST_ITEM_STORAGE_STRUCT* item);
  // A real-time record: its option fields when it is an option record.
  ZEV_SecProperty(CWnd* parent, RTSec_Base* record);

  ZEV_SecurityType_Combo& typeCombo() { return types_; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnTypeChanged();
  DECLARE_MESSAGE_MAP()

 private:
  void enableByKind(secmaint::TypeKind kind);
  void exchangeItem(CDataExchange* dx);
  void exchangeRecord(CDataExchange* dx);
  bool emptyEdit(int id) const;
  ZEV_SecurityType_Combo types_;
  LIST_ITEM_STORAGE_STRUCT* item_ = nullptr;
  RTSec_Base* record_ = nullptr;
};
