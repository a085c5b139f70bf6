#include "app/weblist.h"

#include <cstdio>

#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "platform/base/dirs.h"
#include "platform/base/path.h"
#include "platform/mfcwin/afxwin.h"
#include "platform/win32/profile.h"
#include "platform/wincore/url.h"

namespace app {

namespace {

std::string readUrlSetting(const char* section, const char* key, size_t size) {
  std::string buf(size, '\0');
  const DWORD n = GetPrivateProfileString(section, key, "", buf.data(), static_cast<DWORD>(size), urlFilePath().c_str());
  buf.resize(n);
  return buf;
}

std::string keyOf(const CString& format, int n) {
  char key[64];
  std::snprintf(key, sizeof key, format.str().c_str(), n);
  return key;
}

// Deletes the old items, then inserts the home page and each link with
// consecutive ids from the state's id on.
void rebuildMenu(CCmdUI* ui, int capacity, int firstNumber, const std::vector<CString>* names) {
  if (!ui || !ui->m_pMenu) return;
  // The pop-up's entry in the menu above: the items are rebuilt when the
  // pop-up itself opens.
  if (ui->m_pSubMenu) {
    ui->m_bEnableChanged = TRUE;
    return;
  }
  CMenu* menu = ui->m_pMenu;
  const UINT firstId = ui->m_nID;
  for (int i = 0; i <= capacity; ++i) menu->DeleteMenu(firstId + static_cast<UINT>(i), MF_BYCOMMAND);
  UINT id = firstId;
  const int homeNumber = (firstNumber + 1) % 10;
  const std::string home = "&" + std::to_string(homeNumber) + " " + kHomePageText;
  menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, id++, home.c_str());
  int position = 0;
  if (names) {
    for (int k = 1; k <= capacity; ++k) {
      const CString& name = (*names)[static_cast<size_t>(k - 1)];
      if (name.IsEmpty()) break;
      const std::string text = linkPrefix(k, firstNumber) + menuTextOf(name.str());
      menu->InsertMenu(static_cast<UINT>(k), MF_BYPOSITION | MF_STRING, id++, text.c_str());
      position = k;
    }
  }
  // The framework's walk over the menu goes on after the items made here.
  ui->m_nIndex = static_cast<UINT>(position);
  ui->m_nIndexMax = menu->GetMenuItemCount();
  ui->m_bEnableChanged = TRUE;
}

}  // namespace

std::string urlFilePath() { return platform::path::join(platform::dirs::windowsDirectory(), kUrlFile); }

std::string menuTextOf(const std::string& name) {
  // A "&" never occurs inside a multi-byte character of UTF-8, so copying
  // byte by byte keeps every character whole.
  std::string out;
  out.reserve(name.size() + 4);
  for (char c : name) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

std::string linkPrefix(int k, int firstNumber) {
  const int homeNumber = (firstNumber + 1) % 10;
  // The digits run out when they come round to the home page's again; the
  // links from there on take letters.
  int wrapAt = 0;
  for (int j = 1; j <= k; ++j) {
    if ((j + firstNumber + 1) % 10 == homeNumber) {
      wrapAt = j;
      break;
    }
  }
  if (wrapAt) return std::string("&") + static_cast<char>('A' + (k - wrapAt)) + " ";
  return "&" + std::to_string((k + firstNumber + 1) % 10) + " ";
}

std::string homePageAddress() {
  std::string address = readUrlSetting(kWebListSection, kHomePageKey, 200);
  if (address.empty()) address = loadString(kIdsHomePage);
  return address;
}

bool openWebAddress(const std::string& address) {
  if (!platform::isWebAddress(address)) {
    MsgBoxFormatId(16, nullptr, applicationTitle().c_str(), kIdsNotWebAddress, address.c_str());
    return false;
  }
  // A browser that does not come up is the desktop's to report.
  return platform::openUrl(address);
}

}  // namespace app

CZevURLList::CZevURLList(int firstNumber, const char* section, const char* nameFormat, const char* addressFormat,
                         int capacity)
    : m_nSize(capacity > 0 ? capacity : 0),
      m_names(static_cast<size_t>(m_nSize) + 1),
      m_addresses(static_cast<size_t>(m_nSize) + 1),
      m_section(section),
      m_nameFormat(nameFormat),
      m_addressFormat(addressFormat),
      m_firstNumber(firstNumber) {}

CZevURLList::~CZevURLList() = default;

int CZevURLList::count() const {
  int n = 0;
  while (n < m_nSize && !m_names[static_cast<size_t>(n)].IsEmpty()) ++n;
  return n;
}

void CZevURLList::Load() {
  for (auto& n : m_names) n.Empty();
  for (auto& a : m_addresses) a.Empty();
  size_t slot = 0;
  for (int n = 1; n <= m_nSize; ++n) {
    const std::string name = app::readUrlSetting(m_section, app::keyOf(m_nameFormat, n).c_str(), 200);
    if (name.empty()) continue;
    const std::string address = app::readUrlSetting(m_section, app::keyOf(m_addressFormat, n).c_str(), 200);
    // A name without its address is no link: it takes no slot.
    if (address.empty()) continue;
    m_names[slot] = name.c_str();
    m_addresses[slot] = address.c_str();
    ++slot;
  }
}

void CZevURLList::UpdateMenu(CCmdUI* cmdUI) { app::rebuildMenu(cmdUI, m_nSize, m_firstNumber, &m_names); }

BOOL CZevURLList::OnWebLink(UINT id) const {
  if (id == app::kIdWebFirst) {
    app::openWebAddress(app::homePageAddress());
    return TRUE;
  }
  const int k = static_cast<int>(id) - static_cast<int>(app::kIdWebFirst) - 1;
  if (k >= 0 && k < m_nSize && !m_addresses[static_cast<size_t>(k)].IsEmpty())
    app::openWebAddress(m_addresses[static_cast<size_t>(k)].str());
  return TRUE;
}

void UpdateDefaultWebMenu(CCmdUI* cmdUI) { app::rebuildMenu(cmdUI, app::kWebListCapacity, 0, nullptr); }

void OnServiceStatus() {
  const std::string status = app::readUrlSetting(app::kServiceInfoSection, app::kServiceStatusKey, 500);
  if (!status.empty()) app::openWebAddress(status);
}
