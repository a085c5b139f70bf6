#pragma once
// The time-and-sales document: the settings of one window (symbol, day,
// time window, the kinds of ticks shown, how many rows are kept), the
// real-time security that asks the server for the ticks, and the ".tns"
// file that keeps the settings (realtime/tssettings.h). The ticks are not
// stored. The document follows the data-server connection: a disconnect
// stops collecting and the next connect resumes from the present moment
// without clearing the list.
#include <cstdint>
#include <functional>
#include <mutex>

#include "calendar/datevalue.h"
#include "platform/mfc/afx_coll.h"
#include "platform/mfcwin/afx_doc.h"
#include "realtime/tssettings.h"
#include "rt/rtsecurity.h"
#include "rt/rtserver.h"

namespace realtime {
class CWorkSpaceManager;
}
class CTSView;

// The real-time security of a time-and-sales window.
class CTimeAndSales : public RTSecurity {};

class CTSDoc : public CDocument, public CTimeAndSales, public RTServer_Event {
  DECLARE_DYNCREATE(CTSDoc)
 public:
  static constexpr UINT kTemplateId = 0x3139;
  static constexpr const char* kUntitled = "Untitled.tns";
  // The update hints of the views.
  enum Hint : LPARAM {
    kHintClear = 4, kHintSymbol = 5, kHintStartTimer = 6, kHintStopTimer = 7, kHintColumnWidths = 8,
    kHintColumns = 9, kHintDirection = 10,
  };
  // Commands of the document.
  static constexpr UINT kProperties = 45065, kAlertManager = 32878, kQuickQuote = 32986;
  // Tick kinds of the request, and the flag of the last-minutes window.
  static constexpr uint8_t kLastMinutesFlag = 16;

  CTSDoc();
  ~CTSDoc() override;

  // CDocument.
  void Serialize(CArchive& ar) override;
  BOOL IsModified() override { return m_bModified; }
  void SetModifiedFlag(BOOL modified = TRUE) override;
  BOOL OnNewDocument() override;
  BOOL SaveModified() override;

  // RTSecurity.
  void OnSecChanged() override;
  void OnSecClosed() override;
  bool ReqTickCallback(uint32_t requestId, int32_t count, int32_t complete, int32_t live, int32_t kind,
                       void* records) override;
  // RTServer_Event.
  void OnServerConnect(int dialogFlow) override;
  void OnServerDisconnect() override;

  // Settings.
  CString GetSymbol() const { return m_settings.symbol; }
  void SetSymbol(const char* symbol);
  void GetTimeWindow(uint16_t& fromHour, uint16_t& fromMinute, uint16_t& toHour, uint16_t& toMinute) const;
  void SetTimeWindow(uint16_t fromHour, uint16_t fromMinute, uint16_t toHour, uint16_t toMinute);
  void GetDate(uint16_t& month, uint16_t& day, uint16_t& year) const;
  void SetDate(uint16_t month, uint16_t day, uint16_t year);
  bool IsDaily() const { return m_settings.daily != 0; }
  void SetDaily(bool daily);
  int GetKeepCount() const { return m_settings.keepCount; }
  void SetKeepCount(int count) { m_settings.keepCount = static_cast<uint16_t>(count < 0 ? 0 : count); }
  bool GetShowSymbolEdit() const { return m_settings.showSymbolEdit != 0; }
  void SetShowSymbolEdit(bool show);
  uint8_t GetDisplayMask() const { return m_settings.displayMask; }
  void SetDisplayMask(uint8_t mask) { m_settings.displayMask = mask; }
  void GetColumnWidths(CWordArray& widths) const { widths.Copy(m_settings.columnWidths); }
  void SetColumnWidths(const CWordArray& widths) { m_settings.columnWidths.Copy(widths); }
  void ClearReserved() { m_settings.reserved = 0; }
  const realtime::TimeSalesSettings& Settings() const { return m_settings; }
  // The exchange's zone code; taken from the security while unknown.
  uint8_t GetTimeZone();
  void SetTimeZone(uint8_t zone) { m_settings.timeZone = zone; }
  void GetDisplayOptions(int& displayType, int& fractionFormat, int& rounding);
  // A mask that shows one kind only has no Type column.
  static bool SingleKind(uint8_t mask) { return mask == 1 || mask == 2 || mask == 4; }

  void Stop();
  void Restart();
  void StartCollecting(bool fresh);
  void UpdateTitle();
  // The one-second check of the view: stops a history window after its
  // end time and a daily one on a new day, which then starts again.
  void CheckSchedule();
  bool IsDisconnected() const { return m_disconnected != 0; }
  bool IsCollecting() const { return m_collecting != 0; }
  bool IsDelayed() const { return m_delayed != 0; }

  // The program's workspaces (null: none), handed over at start-up.
  static void SetWorkspaceManager(realtime::CWorkSpaceManager* manager) { s_workspaces = manager; }
  // The present moment as a DateValue (tests set a clock of their own).
  static std::function<DateValue()> s_clock;
  // The last minutes shown when the settings do not say: 30 with a local
  // server, 5 otherwise.
  static uint16_t DefaultMinutes();

 protected:
  afx_msg void OnProperties();
  afx_msg void OnAlertManager();
  afx_msg void OnQuickQuote();
  afx_msg void OnUpdateQuickQuote(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

 private:
  static inline realtime::CWorkSpaceManager* s_workspaces = nullptr;
  CTSView* firstView() const;
  void giveDefaultPath();

  std::recursive_mutex m_lock;
  realtime::TimeSalesSettings m_settings;
  int m_started = 0;
  int m_disconnected = 0;
  int m_delayed = 0;
  int m_collecting = 0;
  // The day the collection started (year * 1000 + day of the year) and,
  // for a history window still open at its start, the moment it ends.
  int m_collectDay = 0;
  DateValue m_endOfWindow = 0;
};
