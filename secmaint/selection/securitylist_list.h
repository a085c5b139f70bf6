#pragma once
// ZEV_SecurityList_List: the add-security wizard's lists of found and chosen
// securities. A report list whose rows are the records of its own RTSecList:
// rows come from typed symbols, server searches and option chains, or are
// moved in from another such list. Cell texts are asked for when painted.
// The list owns its records until they move to another list.
//
// ZEV_SecurityPeriod_Combo: the drop-down list of the four periods.
#include <set>
#include <sstream>
#include <string>

#include "platform/mfcwin/afx_cmnctrl.h"
#include "platform/mfcwin/afxwin.h"
#include "rt/rtseclist.h"

namespace secmaint {

// Column modes: symbol and name; options (with expiration, call/put and
// strike); futures (with expiration).
constexpr int kColumnsPlain = 0;
constexpr int kColumnsOptions = 1;
constexpr int kColumnsFutures = 2;

constexpr UINT kIdsColumnSymbol = 8031;
constexpr UINT kIdsColumnName = 8030;
constexpr UINT kIdsColumnExpires = 8034;
constexpr UINT kIdsColumnCallPut = 8032;
constexpr UINT kIdsColumnStrike = 8035;

// The label of the progress window of a move between lists.
inline constexpr const char* kMovingSymbolsText = "Number of symbols Add: ";

// The text of a cell as the list shows it (columns 0 to 4).
std::string securityCellText(const RTSec_Base& record, int column);
// The key a row is known by: an option's underlying, else the symbol.
std::string securityRowKey(const RTSec_Base& record);

}  // namespace secmaint

class ZEV_SecurityList_List : public CListCtrl, public RTSecList {
 public:
  explicit ZEV_SecurityList_List(int mode = secmaint::kColumnsPlain);
  ~ZEV_SecurityList_List() override;

  void SetColumns(int mode);
  int columnMode() const { return mode_; }

  // Asks the server for the securities of the type whose symbol begins with
  // the text; the rows arrive with the reply.
  void Search(int type, const char* text);
  // Appends a record for the symbol and requests it. With a description the
  // record gets it and is answered; without, the record when a request was
  // made, else null.
  RTSec_Base* RequestSymbol(int type, const char* symbol, const char* description);
  // 1 when the record became a row; 0 when its key is already listed (the
  // caller still owns the record then).
  int AddItem(RTSec_Base* record);
  // The next row after index (selected rows only when asked), or -1.
  int NextItem(int& index, bool onlySelected);
  void MoveItemsFrom(ZEV_SecurityList_List& source, bool onlySelected);
  void RemoveItems(bool onlySelected, bool keepRecords);
  void RemoveAll();
  // The properties of the focused row's record; 0 without a focused row.
  int ShowProperties();

  bool hasKey(const std::string& key) const { return keys_.count(key) != 0; }

  void OnSecListStart(int count) override;
  void OnSecListStop(void* data) override;
  RTSec_Base* OnSecCreateNew() override;
  void OnSecChanged(int index) override;

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnGetDispInfo(NMHDR* header, LRESULT* result);
  afx_msg void OnColumnClick(NMHDR* header, LRESULT* result);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void appendRow();
  void repaintAll();
  void sortBy(int key);

  int mode_ = secmaint::kColumnsPlain;
  std::set<std::string> keys_;
  std::ostringstream text_;
  std::string cell_;
  bool inListReply_ = false;
};

class ZEV_SecurityPeriod_Combo : public CComboBox {
 public:
  // 'D', 'W', 'M' or 'Y'.
  char GetSelectedPeriod() const;

 protected:
  void PreSubclassWindow() override;
};
