// The module's three property pages. Each exchanges only the stock
// BorderStyle of the controls it shows, as the index of a "None"/"Single"
// list; the connection manager's page has no fields.
#include "newsctl/module/newsctl_ids.h"
#include "platform/ole/olectl.h"

namespace newsctl {
namespace {

// Fills the border list; the exchange then sets its index.
void fillBorderList(CWnd* page) {
  HWND list = ::GetDlgItem(page->GetSafeHwnd(), kCtlBorderStyle);
  if (!list) return;
  ::SendMessage(list, CB_RESETCONTENT, 0, 0);
  ::SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("None"));
  ::SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Single"));
}

// The pages that show the border list: each is its dialog and its CLSID.
class CBorderStylePropPage : public COlePropertyPage {
 public:
  explicit CBorderStylePropPage(UINT templateId) : COlePropertyPage(templateId, kIdsGeneral) {}
  BOOL OnInitDialog() override {
    fillBorderList(this);
    return COlePropertyPage::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDP_CBIndex(dx, kCtlBorderStyle, m_borderStyle, "BorderStyle");
    DDX_CBIndex(dx, kCtlBorderStyle, m_borderStyle);
  }
  int m_borderStyle = 0;
};

BOOL updatePageRegistry(const COleObjectFactory& factory, BOOL bRegister, UINT idTypeName) {
  if (!bRegister) return AfxOleUnregisterClass(factory.GetClassID(), nullptr);
  return AfxOleRegisterPropertyPageClass(factory.moduleHandle(), factory.GetClassID(), idTypeName);
}

class CNewsHeadlinesPropPage : public CBorderStylePropPage {
  DECLARE_OLECREATE_EX(CNewsHeadlinesPropPage)

 public:
  CNewsHeadlinesPropPage() : CBorderStylePropPage(kDlgNewsHeadlinesPage) {}
};

IMPLEMENT_OLECREATE_EX(CNewsHeadlinesPropPage, nullptr, 0xA4F9C169, 0x4D3F, 0x40E7, 0xAA, 0x4C, 0xEE, 0x36, 0x03,
                       0x8E, 0x1F, 0xFC)

BOOL CNewsHeadlinesPropPage::CNewsHeadlinesPropPageFactory::UpdateRegistry(BOOL bRegister) {
  return updatePageRegistry(*this, bRegister, kIdsNewsPagesType);
}

class CNewsItemsPropPage : public CBorderStylePropPage {
  DECLARE_OLECREATE_EX(CNewsItemsPropPage)

 public:
  CNewsItemsPropPage() : CBorderStylePropPage(kDlgNewsItemsPage) {}
};

IMPLEMENT_OLECREATE_EX(CNewsItemsPropPage, nullptr, 0x832B5D02, 0x8C7B, 0x4A38, 0xA8, 0x27, 0x47, 0x2C, 0x30, 0x2D,
                       0xDE, 0x68)

BOOL CNewsItemsPropPage::CNewsItemsPropPageFactory::UpdateRegistry(BOOL bRegister) {
  return updatePageRegistry(*this, bRegister, kIdsNewsPagesType);
}

class CConnectionManagerPropPage : public COlePropertyPage {
  DECLARE_OLECREATE_EX(CConnectionManagerPropPage)

 public:
  CConnectionManagerPropPage() : COlePropertyPage(kDlgConnectionManagerPage, kIdsConnectionPageType) {}
};

IMPLEMENT_OLECREATE_EX(CConnectionManagerPropPage, nullptr, 0xAD0D5C44, 0x91E2, 0x467F, 0x8F, 0x3D, 0x7E, 0x9B, 0x8D,
                       0x6E, 0x68, 0xE1)

BOOL CConnectionManagerPropPage::CConnectionManagerPropPageFactory::UpdateRegistry(BOOL bRegister) {
  return updatePageRegistry(*this, bRegister, kIdsConnectionPageType);
}

}  // namespace
}  // namespace newsctl
