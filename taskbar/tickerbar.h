#pragma once
// ZEV_TickerBar: the taskbar's main window, an application bar (appbar.h)
// docked at the top or bottom edge or floating, filled by a rebar whose
// bands each hold one ticker control of "ZEVTickerCtrl.OCX". One merged
// context menu adds and removes tickers, drives the current band's control
// (commands 0xB000..0xBFFF go to it) and switches the bar's own states.
// The bar keeps its docking state, its bands and every ticker's persisted
// state in "ticker.tkb" (tkbfile.h) in the settings folder.
#include <memory>
#include <string>
#include <vector>

#include "platform/mfcwin/win32_commctrl.h"
#include "platform/ole/olectl.h"
#include "taskbar/appbar.h"
#include "taskbar/tkbfile.h"

namespace taskbar {

constexpr UINT IDD_TICKERBAR = 140;
constexpr UINT IDR_TICKERMENU = 136;
constexpr UINT IDI_TICKER = 128;
constexpr UINT kRebarId = 102;
constexpr UINT kTickerId = 1;

constexpr UINT ID_TICKER_EXIT = 32771;
constexpr UINT ID_TICKER_NEW = 32774;
constexpr UINT ID_TICKER_DELETE = 32775;
constexpr UINT ID_TICKER_MENU = 1040;
constexpr UINT ID_SERVER_CONNECT = 32945;
constexpr UINT ID_SERVER_DISCONNECT = 32946;
// The notification code of the 32945 that a lost line posts (a menu's is 0,
// an accelerator's 1), so that the bar tells it from the user's command.
constexpr WORD kReconnectNotice = 2;
constexpr UINT kControlCommandFirst = 0xB000;
constexpr UINT kControlCommandLast = 0xBFFF;

// The mask and style of a new band.
constexpr UINT kNewBandMask = 0x7D;
constexpr UINT kNewBandStyle = 0xE4;
constexpr UINT kAllBandFields = 0x1FF;

// One ticker control of a band, called through its dispatch interface.
class CZEV_TickerCtrl : public CWnd {
 public:
  BOOL Create(CWnd* parent, const RECT& rect, UINT id);
  // The control's Load and Save on a stream; false when it refused.
  bool Load(IStream* stream);
  bool Save(IStream* stream);
  // The optimal height, with the minimum, maximum and step.
  LONG GetHeight(LONG* minH, LONG* maxH, LONG* incH);
  // The control's own menu (it keeps it).
  HMENU ContextMenu();

 private:
  COleDispatchDriver driver();
};

class ZEV_TickerBar;

// The rebar; it receives the controls' events.
class CZEV_RebarCtrl : public CWnd {
 public:
  explicit CZEV_RebarCtrl(ZEV_TickerBar* bar) : m_bar(bar) {}
  BOOL Create(CWnd* parent, const RECT& rect);

  BOOL OnSymbolGlance(LPCTSTR symbol);
  BOOL OnNews(intptr_t headline);
  BOOL OnSizeChange(intptr_t window, LONG x, LONG y);

 private:
  ZEV_TickerBar* m_bar;
  DECLARE_EVENTSINK_MAP()
};

// What the bar asks of the program it runs in: the server commands and
// state (the application object), the quote and story windows.
class TickerBarHost {
 public:
  virtual ~TickerBarHost() = default;
  virtual bool connected() const = 0;
  // Commands 32945 and 32946.
  virtual void serverCommand(UINT id) = 0;
  // Command 32945 as a lost line posts it (notification kReconnectNotice):
  // logs on again unless the user went off line meanwhile.
  virtual void reconnect() { serverCommand(ID_SERVER_CONNECT); }
  virtual void showSymbol(HWND parent, const std::string& symbol) = 0;
  virtual void showStory(CWnd* parent, intptr_t headline) = 0;
};

class ZEV_TickerBar : public CAppBar {
 public:
  // settingsFolder: where "ticker.tkb" lives.
  ZEV_TickerBar(std::string settingsFolder, TickerBarHost* host, CWnd* parent = nullptr);
  ~ZEV_TickerBar() override;

  CZEV_RebarCtrl* rebar() { return m_rebar.get(); }
  int bandCount() const;
  int currentBand() const { return m_currentBand; }
  void setCurrentBand(int band) { m_currentBand = band; }
  // The ticker of a band (by its child window), or null.
  CZEV_TickerCtrl* tickerOfBand(int band);
  const std::vector<std::unique_ptr<CZEV_TickerCtrl>>& tickers() const { return m_tickers; }
  const std::string& settingsFolder() const { return m_settingsFolder; }

  // The merged context menu of the current band, with its states (the
  // caller destroys it; the control's submenu is only borrowed: take it
  // out with releaseContextMenu).
  HMENU buildContextMenu(HMENU* barMenu);
  static void releaseContextMenu(HMENU popup, HMENU barMenu);
  void showContextMenu();

  void addTicker();
  void deleteCurrentTicker();
  bool loadSettings();
  bool saveSettings();
  void layout();

  // Events of the controls (the rebar passes them on).
  void onSymbolGlance(const std::string& symbol);
  void onNews(intptr_t headline);
  void onSizeChange(HWND window, LONG height);

  void BarStateChanged(bool proposed, int state) override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void close();
  void sizeRebarToClient();
  void onSizing(UINT side, RECT* proposed);
  CZEV_TickerCtrl* createTicker(const RECT& rect);
  void insertBand(REBARBANDINFO band, CZEV_TickerCtrl* ticker);
  void destroyTicker(CZEV_TickerCtrl* ticker);

  bool m_busy = true;
  std::unique_ptr<CZEV_RebarCtrl> m_rebar;
  std::vector<std::unique_ptr<CZEV_TickerCtrl>> m_tickers;
  int m_currentBand = 0;
  std::string m_settingsFolder;
  TickerBarHost* m_host;
  HIMAGELIST m_images = nullptr;
};

// The merge of two menus grouped by pairs of adjacent separators: the
// first group of each, then the second of each, and so on, every item
// copied (single separators too) but never the pairs.
void mergeMenuGroups(HMENU into, HMENU first, HMENU second);

}  // namespace taskbar
