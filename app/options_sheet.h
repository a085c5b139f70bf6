#pragma once
// The Options sheet (Tools > Options...): six pages in a fixed order. This
// file holds the sheet, its "General" page (start-up, splash, workspace
// prompt, the monthly update check), its "Display Format" page (prices as
// fractions or decimals) and the "Default Display Styles" dialog of that
// page. The other four pages belong to the data-feed, quote-watch and
// e-mail parts of the program; each is placed at its position once its part
// hands the sheet a maker for it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/mfcwin/afxwin.h"
#include "rt/cache/fractrep.h"
#include "shell/handover.h"

namespace app {

constexpr UINT kIddGeneralOptions = 5182;
constexpr UINT kIddDisplayFormat = 5228;
constexpr UINT kIddAutoFormatLocal = 5229;
constexpr UINT kIddAutoFormat = 5230;

// General page.
constexpr int kIdcShowSplash = 5189;
constexpr int kIdcStartWelcome = 5190;
constexpr int kIdcStartLastWorkspace = 5191;
constexpr int kIdcStartAllWorkspaces = 5020;
constexpr int kIdcStartNothing = 5121;
constexpr int kIdcPromptRemoveWindow = 5093;
constexpr int kIdcMonthlyUpdateCheck = 8026;
// Display Format page.
constexpr int kIdcFractionLong = 5164;  // the first of its group of two
constexpr int kIdcFractionRound = 5166;
constexpr int kIdcDecimalRound = 5168;
constexpr int kIdcDisplayStyles = 8019;

// The display styles of the combo boxes: the value stored for each list
// position.
constexpr int kDisplayStyleCount = 18;
extern const std::array<int32_t, kDisplayStyleCount> kDisplayStyleValues;
extern const std::array<const char*, kDisplayStyleCount> kDisplayStyleTexts;
// A stored value's list position (6 for a value outside the table).
int displayStylePosition(int32_t value);
// A position's stored value (7 for a position outside the table).
int32_t displayStyleValue(int position);
// The combo box of each kind of security, in the order of the options.
extern const std::array<int, 10> kDisplayStyleCombos;

// Stores the options in the registry and makes them the run time's default
// for every later price text; false when the registry was not written.
bool applyFractionOptions(const CFractionDisplayOptions& options);


}  // namespace app

class CGeneralOptionsPage : public CPropertyPage {
 public:
  CGeneralOptionsPage();

  BOOL m_showSplash = FALSE;
  BOOL m_startWelcome = FALSE;
  BOOL m_startLastWorkspace = FALSE;
  BOOL m_startAllWorkspaces = FALSE;
  BOOL m_startNothing = FALSE;
  BOOL m_promptRemoveWindow = FALSE;
  BOOL m_monthlyUpdateCheck = FALSE;
  BOOL m_monthlyUpdateCheckBefore = FALSE;

  void OnOK() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnChanged(UINT id);
  DECLARE_MESSAGE_MAP()
};

class CDisplayFormatPage : public CPropertyPage {
 public:
  CDisplayFormatPage();

  int m_fractionFormat = 0;    // 0 long, 1 short
  int m_fractionRounding = 0;  // 0 round to nearest, 1 truncate
  int m_decimalRounding = 0;

  void OnOK() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnDisplayStyles();
  afx_msg void OnChanged(UINT id);
  DECLARE_MESSAGE_MAP()
};

class CAutoFormatDlg : public CDialog {
 public:
  explicit CAutoFormatDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

 protected:
  void OnOK() override;
};

class CMenuOptionsDlg : public CPropertySheet {
 public:
  // selectPage counts the six places; a place without its page selects the
  // first page.
  CMenuOptionsDlg(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);

  CGeneralOptionsPage m_general;
  CDisplayFormatPage m_displayFormat;
  // The other parts' pages, where they were supplied.
  std::unique_ptr<CPropertyPage> m_dataFeed;
  std::unique_ptr<CPropertyPage> m_quoteWatch;
  std::unique_ptr<CPropertyPage> m_pagerInfo;
  std::unique_ptr<CPropertyPage> m_emailInfo;
};
