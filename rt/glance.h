#pragma once
// "Symbol At A Glance": a modal quote sheet for one symbol. It asks the
// server for the symbol's quote fields (offline the security cache offers
// the ones it holds), shows them formatted, and offers the internet
// research of the symbol.
#include <cstdint>

#include "rt/inetresearch.h"
#include "rt/rtsecurity.h"
#include "rt/zevrt_api.h"

// Runs the quote sheet of the symbol over the parent (which may be null)
// and destroys it afterwards; a null symbol shows nothing. Result 0.
ZEVRT_API int DisplaySymbolAtAGlanceDlg(HWND parent, const char* symbol);

class ZEVRT_API CSymbolAtAGlanceDlg : public zevrt::ResearchDialog, public RTSecurity {
 public:
  static constexpr UINT IDD = 5222;
  // The displays.
  static constexpr int IDC_SYMBOL = 5124;
  static constexpr int IDC_DESCRIPTION = 5052;
  static constexpr int IDC_EXCHANGE = 5141;
  static constexpr int IDC_LAST = 5130;
  static constexpr int IDC_TIME = 5140;
  static constexpr int IDC_PREVIOUS = 5142;
  static constexpr int IDC_CHANGE = 5131;
  static constexpr int IDC_PERCENT_CHANGE = 5132;
  static constexpr int IDC_HIGH = 5134;
  static constexpr int IDC_LOW = 5135;
  static constexpr int IDC_VOLUME = 5133;
  static constexpr int IDC_BID = 5136;
  static constexpr int IDC_HIGH52 = 5143;
  static constexpr int IDC_BID_SIZE = 5138;
  static constexpr int IDC_LOW52 = 5144;
  static constexpr int IDC_BID_EXCHANGE = 5147;
  static constexpr int IDC_PE = 5145;
  static constexpr int IDC_ASK = 5137;
  static constexpr int IDC_EPS = 5146;
  static constexpr int IDC_ASK_SIZE = 5139;
  static constexpr int IDC_ASK_EXCHANGE = 5148;
  static constexpr int IDC_TOTAL_VOLUME = 5149;
  // The buttons and the research list.
  static constexpr int IDC_REFRESH = 137;
  static constexpr int IDC_SERVICES = 5154;
  static constexpr int IDC_EDIT_SERVICES = 8023;
  static constexpr int IDC_GOTO = 8019;
  static constexpr int IDC_HOMEPAGE = 8022;
  // The direction indicators, made when the dialog opens.
  static constexpr int IDC_UP = 27520;
  static constexpr int IDC_DOWN = 27521;
  // The labels the indicators are placed by.
  static constexpr int IDC_SYMBOL_LABEL = 27522;
  static constexpr int IDC_EXCHANGE_LABEL = 27523;

  // The fields asked for, in request order (zero-terminated).
  static const char kFieldList[];

  CSymbolAtAGlanceDlg(const char* symbol, CWnd* parent);
  ~CSymbolAtAGlanceDlg() override;

  BOOL OnInitDialog() override;
  int ReqSecCallback(uint32_t requestId, int32_t status, int32_t field, int32_t valueType, void* value) override;
  void OnSecChanged() override;

  // The symbol of the sheet (upper case, without the delayed mark).
  const CString& GetSheetSymbol() const { return m_symbolText; }

 protected:
  afx_msg void OnSymbolEdited();
  afx_msg void OnRefresh();
  afx_msg void OnServiceChanged();
  afx_msg void OnEditServices();
  afx_msg void OnGoto();
  afx_msg void OnHomePage();
  afx_msg void OnDestroy();

  void RequestSymbol();
  void ResetValues();
  void FillServices();
  void ShowSymbol();
  void ShowText(int id, const CString& text);
  void ShowPrice(int id, float value);
  void ShowCount(int id, int32_t value);
  void ShowExchange(int id, int code);
  void ShowTime();
  void ShowChange();
  void ShowDirection(bool down);
  CString SymbolFromEdit() const;

  CInetResearch m_research;
  CString m_symbolText;

  float m_last = 0, m_previous = 0, m_high = 0, m_low = 0, m_bid = 0, m_ask = 0;
  float m_high52 = 0, m_low52 = 0, m_eps = 0, m_pe = 0;
  uint16_t m_bidSize = 0, m_askSize = 0;
  int32_t m_volume = 0, m_totalVolume = 0;
  uint32_t m_tradeTime = 0;
  int m_exchangeCode = 255;
  bool m_delayed = false;
  int m_lastDirection = 0;
  CString m_description;

  CString m_service;
  bool m_hasServices = false;
  bool m_settingSymbol = false;

  CStatic m_up;
  CStatic m_down;
  HICON m_upIcon = nullptr;
  HICON m_downIcon = nullptr;
  HBITMAP m_refreshBitmap = nullptr;
  HBITMAP m_gotoBitmap = nullptr;

  DECLARE_MESSAGE_MAP()
};
