#pragma once
// ZEV_SecAdd: the add-security wizard. It collects the securities to add
// (typed, or searched on the data server: plain securities by symbol
// prefix, options and futures through their underlying or root and a range
// filter) with the start date, the period and the trading days they are
// created with. It creates nothing: its callers hand the result list, the
// period, the start date and addSymbolsRetry to SecurityList::addSymbols.
#include <cstdint>
#include <string>

#include "calendar/datevalue.h"
#include "platform/mfcwin/afxwin.h"
#include "rt/rtseclist.h"
#include "rt/rttypes.h"
#include "secmaint/selection/secproperty.h"
#include "secmaint/selection/securitylist_list.h"

// Bound to "Link with CD historical data."; lasts for the program's run.
extern int addSymbolsRetry;

namespace secmaint {

constexpr UINT kIdsWizardCaption = 8000;
constexpr UINT kIdsStartNotValid = 1053;
constexpr UINT kIdsStartNotBefore = 5146;
constexpr UINT kIdsNoTradingDays = 7377;
constexpr UINT kIdsBadTradingDays = 7378;

// Entry paths.
constexpr int kPathNone = -1;
constexpr int kPathManual = 0;
constexpr int kPathSearch = 1;
constexpr int kPathOptions = 2;

// The period byte of daily data traded on the days of the text (letters
// of "SMTWHFD"); 0 with the message id in *error for an empty text or
// another letter.
uint8_t tradingDayMask(const std::string& days, UINT* error);

// The option filter's fields.
struct OptionRange {
  int dateChoice = 0;  // 0 all dates, 1 the next `count` expirations, 2 from..to
  int count = 4;
  DateValue from = 0, to = 0;  // seconds form
  int strikeChoice = 0;        // 0 all, 1 `steps` steps of the underlying price, 2 from..to
  int steps = 4;
  float strikeFrom = 0.0f, strikeTo = 0.0f;
  bool calls = true, puts = true;
};
RTSec_OptionFilter optionFilter(const OptionRange& range);

}  // namespace secmaint

class ZEV_SecAdd;

class ZEV_SecAdd_Page : public CPropertyPage {
 public:
  ZEV_SecAdd_Page(UINT templateId, ZEV_SecAdd* sheet) : CPropertyPage(templateId), sheet_(sheet) {}
  ZEV_SecAdd* sheet() const { return sheet_; }

 protected:
  int securityType() const;
  void focus(int id);
  ZEV_SecAdd* sheet_;
};

class ZEV_SecAdd_Intro : public ZEV_SecAdd_Page {
 public:
  explicit ZEV_SecAdd_Intro(ZEV_SecAdd* sheet) : ZEV_SecAdd_Page(8007, sheet) {}
  ZEV_SecurityType_Combo types;
  int entry = 0;  // 0 search, 1 manual
  int type = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardNext() override;
};

class ZEV_SecAdd_Start : public ZEV_SecAdd_Page {
 public:
  explicit ZEV_SecAdd_Start(ZEV_SecAdd* sheet) : ZEV_SecAdd_Page(8001, sheet) {}
  ZEV_SecurityList_List list;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnAdd();
  afx_msg void OnRemove();
  afx_msg void OnProperties();
  DECLARE_MESSAGE_MAP()
};

// The search pages share Find, Add, Add All, Remove and Properties over a
// found list and the list it adds to.
class ZEV_SecAdd_SearchPage : public ZEV_SecAdd_Page {
 public:
  ZEV_SecAdd_SearchPage(UINT templateId, ZEV_SecAdd* sheet, int addId)
      : ZEV_SecAdd_Page(templateId, sheet), addId_(addId) {}
  ZEV_SecurityList_List found;
  ZEV_SecurityList_List added;
  CString text;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnSetActive() override;
  // The request type of a search; -1: this page does not search the type.
  virtual int requestType() const = 0;
  virtual bool needsText() const = 0;
  afx_msg void OnFind();
  afx_msg void OnAdd();
  afx_msg void OnAddAll();
  afx_msg void OnRemove();
  afx_msg void OnProperties();
  afx_msg void OnFoundFocus(NMHDR*, LRESULT*);
  afx_msg void OnAddedFocus(NMHDR*, LRESULT*);
  afx_msg void OnTextLeft();
  DECLARE_MESSAGE_MAP()
  void focusAfter();
  bool textLeftLast_ = false;
  bool foundFocusedLast_ = false;
  int addId_;
};

class ZEV_SecAdd_Stock : public ZEV_SecAdd_SearchPage {
 public:
  explicit ZEV_SecAdd_Stock(ZEV_SecAdd* sheet) : ZEV_SecAdd_SearchPage(8002, sheet, 8021) {}

 protected:
  int requestType() const override;
  bool needsText() const override;
};

class ZEV_SecAdd_Options1 : public ZEV_SecAdd_SearchPage {
 public:
  explicit ZEV_SecAdd_Options1(ZEV_SecAdd* sheet) : ZEV_SecAdd_SearchPage(8003, sheet, 5060) {}

 protected:
  int requestType() const override;
  bool needsText() const override { return false; }
};

class ZEV_SecAdd_Options2 : public ZEV_SecAdd_Page {
 public:
  explicit ZEV_SecAdd_Options2(ZEV_SecAdd* sheet);
  secmaint::OptionRange range;
  RTSec_OptionFilter filter{};
  COleDateTime from, to;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnSetActive() override;
  afx_msg void OnChoice();
  DECLARE_MESSAGE_MAP()
  void enable();
  void rebuild();
};

class ZEV_SecAdd_Options3 : public ZEV_SecAdd_Page {
 public:
  explicit ZEV_SecAdd_Options3(ZEV_SecAdd* sheet) : ZEV_SecAdd_Page(8005, sheet) {}
  ZEV_SecurityList_List found;
  ZEV_SecurityList_List added;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnSetActive() override;
  afx_msg void OnAdd();
  afx_msg void OnAddAll();
  afx_msg void OnRemove();
  afx_msg void OnProperties();
  afx_msg void OnFoundFocus(NMHDR*, LRESULT*);
  afx_msg void OnAddedFocus(NMHDR*, LRESULT*);
  DECLARE_MESSAGE_MAP()
  bool foundFocusedLast_ = false;
};

class ZEV_SecAdd_Finish : public ZEV_SecAdd_Page {
 public:
  explicit ZEV_SecAdd_Finish(ZEV_SecAdd* sheet);
  ZEV_SecurityPeriod_Combo periods;
  CString startText;
  int collectTicks = 1;
  CString tradingDays = "MTWHF";

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnWizardFinish() override;
  afx_msg void OnPeriodChanged();
  DECLARE_MESSAGE_MAP()
};

class ZEV_SecAdd : public CPropertySheet {
 public:
  explicit ZEV_SecAdd(CWnd* parent);
  ~ZEV_SecAdd() override;

  void SetPath(int path);
  int path() const { return path_; }
  ZEV_SecurityList_List* sourceList() const { return source_; }

  // The results.
  RTSecList result;
  DateValue startDate = 0;
  int period = 'D';

  ZEV_SecAdd_Intro intro{this};
  ZEV_SecAdd_Start start{this};
  ZEV_SecAdd_Stock stock{this};
  ZEV_SecAdd_Options1 options1{this};
  ZEV_SecAdd_Options2 options2{this};
  ZEV_SecAdd_Options3 options3{this};
  ZEV_SecAdd_Finish finish{this};

 private:
  int path_ = secmaint::kPathNone;
  ZEV_SecurityList_List* source_ = nullptr;
};
