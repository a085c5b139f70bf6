/*
 * Runs a dialog that edits one security, held either as a list item or as a real-time record, and
 * fills the type combo used there. The constructor called sets one of two pointers, and
 * DoDataExchange then works through the matching exchange function in both directions: into the
 * controls when the dialog opens, back out on OK or on a change of type. The type is settled
 * before the rest because it decides which edits are enabled and which further fields are
 * exchanged.
 */
#include "secmaint/selection/secproperty.h"

#include <cstring>
#include <string>

#include "rt/rtsecurity.h"
#include "secdb/list/listitem.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/windows/ddx_date.h"

namespace secmaint {

namespace {

struct TypeText {
  int value;
  UINT text;
};
// The values have a gap at 6, so an entry's position is not its type: type 7 is the seventh entry,
// at index 6. The combo therefore carries the value as item data.
constexpr TypeText kTypes[] = {{0, 8100}, {1, 8101}, {2, 8102}, {3, 8103}, {4, 8104}, {5, 8105}, {7, 8106}, {8, 8107}};

}  // namespace

TypeKind typeKind(int type) {
  if (type == 2) return TypeKind::Dated;
  if (type == 7 || type == 8) return TypeKind::Option;
  return TypeKind::Plain;
}

}  // namespace secmaint

using namespace secmaint;

void ZEV_SecurityType_Combo::PreSubclassWindow() {
  ResetContent();
  for (const TypeText& t : kTypes) {
    // AddString answers the position the text landed on, which in a sorted combo differs from the
    // table order, so the value is attached there.
    const int at = AddString(app::idText(t.text).c_str());
    if (at >= 0) SetItemData(at, DWORD_PTR(t.value));
  }
  SelectType(0);
}

int ZEV_SecurityType_Combo::GetSelectedType() const {
  const int at = GetCurSel();
  return at < 0 ? 0 : int(GetItemData(at));
}

void ZEV_SecurityType_Combo::SelectType(int value) {
  for (const TypeText& t : kTypes) {
    if (t.value != value) continue;
    // The entry is found by its text, so the eight texts must differ from one another.
    const int at = FindStringExact(-1, app::idText(t.text).c_str());
    if (at >= 0) SetCurSel(at);
    return;
  }
}

BEGIN_MESSAGE_MAP(ZEV_SecProperty, CDialog)
  ON_CBN_SELCHANGE(kIdTypeCombo, OnTypeChanged)
END_MESSAGE_MAP()

ZEV_SecProperty::ZEV_SecProperty(CWnd* parent, LIST_ITEM_STORAGE_STRUCT* item)
    : CDialog(kSecPropertyTemplate, parent), item_(item) {}

ZEV_SecProperty::ZEV_SecProperty(CWnd* parent, RTSec_Base* record)
    : CDialog(kSecPropertyTemplate, parent), record_(record) {}

void ZEV_SecProperty::enableByKind(TypeKind kind) {
  const bool dated = kind != TypeKind::Plain, option = kind == TypeKind::Option;
  for (auto [id, on] : {std::pair{kIdExpiration, dated}, {kIdUnderlying, option}, {kIdStrike, option}})
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on ? TRUE : FALSE);
}

void ZEV_SecProperty::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // The first pass attaches the combo, which fills it; both exchange functions read or set its
  // selection and so must come after.
  DDX_Control(dx, kIdTypeCombo, types_);
  if (item_) exchangeItem(dx);
  if (record_) exchangeRecord(dx);
}

// Values go straight into the item, without a working copy. The early returns leave the fields a
// kind does not use as they were. For dated and option types fundamentalHistoryDate holds the
// expiration, and for options rootSymbol holds the underlying and lastEps the strike.
void ZEV_SecProperty::exchangeItem(CDataExchange* dx) {
  // The fields hold their terminating zero: 35, 15 and 7 characters.
  DDX_Text(dx, kIdDescription, item_->name, int(sizeof item_->name));
  DDX_Text(dx, kIdSymbol, item_->symbol, int(sizeof item_->symbol));
  if (dx->m_bSaveAndValidate)
    item_->securityType = uint8_t(types_.GetSelectedType());
  else
    types_.SelectType(item_->securityType);
  const TypeKind kind = typeKind(item_->securityType);
  enableByKind(kind);
  if (kind == TypeKind::Plain) return;
  // An empty edit stands for no value (a type just chosen has none yet).
  DateValue expiration = item_->fundamentalHistoryDate;
  if (!dx->m_bSaveAndValidate && expiration == NO_HISTORY_DATE) expiration = 0;
  if (dx->m_bSaveAndValidate && emptyEdit(kIdExpiration))
    expiration = 0;
  else
    DDX_DateSeconds(dx, kIdExpiration, expiration);
  item_->fundamentalHistoryDate = expiration;
  if (kind != TypeKind::Option) return;
  DDX_Text(dx, kIdUnderlying, item_->rootSymbol, int(sizeof item_->rootSymbol));
  if (dx->m_bSaveAndValidate && emptyEdit(kIdStrike))
    item_->lastEps = 0.0f;
  else
    DDX_Text(dx, kIdStrike, item_->lastEps);
}

void ZEV_SecProperty::exchangeRecord(CDataExchange* dx) {
  // The record takes its values as a server reply brings them.
  auto put = [this](int field, int32_t valueType, void* value) { record_->ReqSecCallback(0, 0, field, valueType, value); };
  CString description = record_->GetDescription(), symbol = record_->GetSymbol();
  DDX_Text(dx, kIdDescription, description);
  DDX_Text(dx, kIdSymbol, symbol);
  if (dx->m_bSaveAndValidate) {
    put(RTF_DESCRIPTION, RTVALUE_TEXT, description.GetBuffer());
    record_->SetSymbol(symbol);
    int32_t type = types_.GetSelectedType();
    put(RTF_TYPE, RTVALUE_INT, &type);
  } else {
    types_.SelectType(int(record_->GetType()));
  }
  // The kind comes from the combo, which by now agrees with the record in either direction.
  const TypeKind kind = typeKind(types_.GetSelectedType());
  enableByKind(kind);
  auto* option = dynamic_cast<RTSec_Option*>(record_);
  // Only an option record can hold the remaining fields, so any other record ends here whatever
  // type is chosen.
  if (!option || kind == TypeKind::Plain) return;
  DateValue expiration = option->GetExpiration();
  if (dx->m_bSaveAndValidate && emptyEdit(kIdExpiration))
    expiration = 0;
  else
    DDX_DateSeconds(dx, kIdExpiration, expiration);
  // The locals are filled in both directions, but the record is written only when saving.
  if (dx->m_bSaveAndValidate) {
    int32_t value = int32_t(expiration);
    put(RTF_EXPIRATION, RTVALUE_INT, &value);
  }
  if (kind != TypeKind::Option) return;
  CString underlying = option->GetUnderlying();
  float strike = option->GetStrike();
  DDX_Text(dx, kIdUnderlying, underlying);
  if (dx->m_bSaveAndValidate && emptyEdit(kIdStrike))
    strike = 0.0f;
  else
    DDX_Text(dx, kIdStrike, strike);
  if (dx->m_bSaveAndValidate) {
    put(RTF_UNDERLYING, RTVALUE_TEXT, underlying.GetBuffer());
    put(RTF_STRIKE, RTVALUE_FLOAT, &strike);
  }
}

// Blanks alone count as empty, and so does a control that does not exist.
bool ZEV_SecProperty::emptyEdit(int id) const {
  CString text;
  if (CWnd* c = GetDlgItem(id)) c->GetWindowText(text);
  return text.Trim().IsEmpty();
}

void ZEV_SecProperty::OnTypeChanged() { UpdateData(TRUE); }
