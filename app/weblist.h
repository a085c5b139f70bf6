#pragma once
// The Help menu's web links: the maker's home page first, then up to
// fifteen links that the user keeps in "ZEVURLS.INI" (Windows directory),
// section "Web List", keys "Url<n>" (the menu text) and "Addr<n>" (the
// address). The same file holds "Status" of section "Ormivex Info", the
// address of the service-status page.
//
// Only web addresses (http and https) are opened, through the desktop's
// URL call (platform/wincore/url.h); anything else is refused with a
// message. A link is kept only when both its keys are there.
#include <string>
#include <vector>

#include "platform/mfc/afx_string.h"
#include "platform/win32/types.h"

class CCmdUI;

namespace app {

constexpr UINT kIdWebFirst = 1400;  // the home page
constexpr UINT kIdWebLast = 1415;
constexpr int kWebListCapacity = 15;
constexpr const char* kUrlFile = "ZEVURLS.INI";
constexpr const char* kWebListSection = "Web List";
constexpr const char* kUrlNameFormat = "Url%d";
constexpr const char* kUrlAddressFormat = "Addr%d";
constexpr const char* kHomePageText = "Brevant Home Page";
constexpr const char* kHomePageKey = "HomePage";  // of "Web List": where the home page is
constexpr const char* kServiceInfoSection = "Ormivex Info";
constexpr const char* kServiceStatusKey = "Status";
constexpr UINT kIdsHomePage = 24000;       // the home page's address when the file names none
constexpr UINT kIdsNotWebAddress = 24001;  // the refusal, with the text

// The settings file's path.
std::string urlFilePath();
// The menu text of a link: every "&" doubled, so that the menu shows it.
std::string menuTextOf(const std::string& name);
// The prefix of link k (1 the first link after the home page).
std::string linkPrefix(int k, int firstNumber);
// The home page's address.
std::string homePageAddress();
// Opens a web address; anything else is refused with a message (caption
// the application title). False when not opened.
bool openWebAddress(const std::string& address);

}  // namespace app

class CZevURLList {
 public:
  CZevURLList(int firstNumber, const char* section, const char* nameFormat, const char* addressFormat, int capacity);
  CZevURLList(const CZevURLList&) = delete;
  CZevURLList& operator=(const CZevURLList&) = delete;

  // Rebuilds the menu of the command state (the home page, then the links)
  // with ids from the state's id on; nothing when it has no menu.
  virtual void UpdateMenu(CCmdUI* cmdUI);
  // Reads the links of the settings file.
  virtual void Load();
  virtual ~CZevURLList();

  int capacity() const { return m_nSize; }
  // The links read, in slot order.
  int count() const;
  const CString& nameAt(int k) const { return m_names[static_cast<size_t>(k)]; }
  const CString& addressAt(int k) const { return m_addresses[static_cast<size_t>(k)]; }

  // The command of a web item: 1400 the home page, 1401 + k the address of
  // slot k. TRUE (the command is handled) whatever became of it.
  BOOL OnWebLink(UINT id) const;

 protected:
  int m_nSize;
  std::vector<CString> m_names;      // m_nSize + 1 entries
  std::vector<CString> m_addresses;  // m_nSize + 1 entries
  CString m_section;
  CString m_nameFormat;
  CString m_addressFormat;
  int m_firstNumber;
};

// The rebuild with the home page alone, for when there is no list.
void UpdateDefaultWebMenu(CCmdUI* cmdUI);
// 32995: opens the service-status page of the settings file, when it names
// one.
void OnServiceStatus();
