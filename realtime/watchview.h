#pragma once
// The quote-list view: the current page of a quote-list document in the
// spreadsheet control VCF132, one sheet per page, one grid row per quote
// row. The view drives the control only by dispatch id. Changed rows wait
// in the page's repaint queue and are painted on a 300 ms timer and in the
// application's idle time, at most 75 ms a pass, visible rows first: rows
// out of sight wait unless they carry alert actions, whose alerts must be
// checked anyway.
//
// The user's symbol entry, sorting by a header click, rows, labels and
// sheets go through the control's events; a symbol is taken under the data
// service's limits of the day's symbols and of the list's updating symbols.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/mfcwin/afx_doc.h"
#include "platform/mfcwin/afx_frame.h"
#include "platform/ole/dispatch.h"
#include "realtime/watchdoc.h"
#include "shell/printing/column_info.h"

// The window of the spreadsheet control; it only forwards dispatch calls.
class CVCF1 : public CWnd {
 public:
  void PutShort(DISPID id, short v) { SetProperty(id, VT_I2, static_cast<int>(v)); }
  void PutLong(DISPID id, int32_t v) { SetProperty(id, VT_I4, v); }
  void PutBool(DISPID id, bool v) { SetProperty(id, VT_BOOL, v ? 1 : 0); }
  void PutText(DISPID id, const char* text) { SetProperty(id, VT_BSTR, text); }
  int32_t GetLong(DISPID id);
  short GetShort(DISPID id);
  std::string GetText(DISPID id);

  std::string CellText(int32_t row, int32_t column);
  // The shown texts of a row's cells first to last, in one call.
  std::vector<std::string> RowTexts(int32_t row, int32_t first, int32_t last);
  // Cells first to last in one call, one part a cell: "T" and a text, "E"
  // and an entry, "-" to leave the cell as it is.
  void SetRowTexts(int32_t row, int32_t first, int32_t last, const std::vector<std::string>& parts);
  void SetCellText(int32_t row, int32_t column, const char* text);
  void SetEntryText(int32_t row, int32_t column, const char* text);
  void SetHeaderText(int32_t column, const char* text);
  short ColumnWidth(int32_t column);
  void SetColumnWidth(int32_t column, short twips);
  short RowHeight(int32_t row);
  std::string SheetName(int32_t sheet);
  void SetSheetName(int32_t sheet, const char* name);

  void Select(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
  void SelectRow(int32_t row) { Select(row, -1, row, -1); }
  void ClearRange(int32_t r1, int32_t c1, int32_t r2, int32_t c2, short kind);
  void DeleteRange(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
  void InsertRange(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
  void SetActiveCell(int32_t row, int32_t column);
  void GetActiveCell(int32_t& row, int32_t& column);
  void SetAlignment(short horizontal, bool wrap, short vertical, short orientation);
  void FitColumns(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
  void DefaultFont(const char* name, short size);
  void SetFill(short pattern, int32_t fore, int32_t back);
  void GetFill(short& pattern, int32_t& fore, int32_t& back);
  void SetRowHeights(int32_t r1, int32_t r2, short twips, bool asDefault);
  void Sort(int32_t r1, int32_t c1, int32_t r2, int32_t c2, bool byRows, int32_t key1, int32_t key2, int32_t key3);
  void InsertSheets(int32_t sheet, int32_t count);
  void DeleteSheets(int32_t sheet, int32_t count);
  void CancelEdit();
  void Copy();
  void Print(bool dialog);
  void PrintPreview();
};

class CWatchView : public CView, public CWatchViewOps {
  DECLARE_DYNCREATE(CWatchView)
 public:
  static constexpr UINT kGridId = 2025;
  static constexpr UINT_PTR kTimerId = 0x101;
  static constexpr UINT kTimerPeriod = 300;
  static constexpr DWORD kPassBudget = 75;
  static constexpr UINT kRowEditedMessage = 0x07EA;
  static constexpr uint32_t kGrey = 0xC0C0C0;

  CWatchView();
  ~CWatchView() override;

  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;
  void OnDraw(CDC*) override {}
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
  void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;

  CWatchDoc* GetDocument() const { return static_cast<CWatchDoc*>(CView::GetDocument()); }
  CWatchPage* CurrentPage() const;

  // The refresh pass: true when it stopped on the time budget with rows
  // left (the caller asks for more idle time).
  bool RefreshQueuedRows();
  bool PaintRowNumber(CWatchObj* row);
  void MarkRow(CWatchObj* row);
  void MarkAllRows();
  void RebuildGrid();
  int SetupPageGrid(CWatchPage* page, int32_t row, bool paint);
  void ShowRankingNote(int32_t row, DateValue updateTime);
  int32_t GetSymbolColumn(CWatchPage* page) const;
  bool SyncPageNamesChanged();

  // CWatchViewOps.
  void ResetGrid() override;
  void ClearGrid() override;
  void FormatRows(CWatchPage* page, int rows, bool fullSetUp) override;
  void GoToFirstRow() override;
  void SyncPageNames() override { SyncPageNamesChanged(); }
  void PaintRow(CWatchObj* row) override { PaintRowNumber(row); }

  // The user's editing and the control's other events.
  BOOL OnGridSelChange();
  BOOL OnGridKeyDown(short* key, short shift);
  BOOL OnGridEndEdit(BSTR* text, short* cancel);
  BOOL OnGridCancelEdit();
  BOOL OnGridStartEdit(BSTR* text, short* cancel);
  BOOL OnGridMouseDown(short button, short shift, LONG x, LONG y);
  BOOL OnGridMouseUp(short button, short shift, LONG x, LONG y);
  BOOL OnGridSheetRenamed();
  BOOL OnGridIgnored2(LONG, LONG) { return TRUE; }
  BOOL OnGridIgnored() { return TRUE; }
  BOOL OnGridClick(LONG row, LONG column);
  void OnRowEdited(int32_t row, CWatchPage* page);

  void SortByColumn(int32_t key);
  void OnInsertRow();
  void OnDeleteRow();
  void OnInsertLabel();
  void OnEditCopy();
  void OnFormatColumns();
  void OnFormatFont();
  void OnInsertPage();
  void OnDeletePage();
  void OnSaveColumnsAsDefault();
  void OnUpdateOptionSymbols();
  // Alerts of the row under the active cell.
  CWatchObj* ActiveRow();
  bool CanEditRowAlerts(bool strict);
  void OnFormatAlerts();
  void OnSetAlertActions();
  void OnAlertManager();
  void ShowAlertManager(bool withRow);
  void OnFilePrint();
  void OnFilePrintPreview();
  // Command ids of the frame menu 12609 and the row popup menu 5169.
  enum Command : UINT {
    kCopy = 32926, kInsertRow = 32886, kInsertLabel = 32981, kInsertPage = 32914, kFormatColumns = 32884,
    kFormatFont = 32888, kFormatAlerts = 32924, kDeleteRow = 32885, kDeletePage = 32915, kUpdateOptions = 32943,
    kSaveColumnsAsDefault = 32944, kQuickQuote = 32986, kSetAlertActions = 32876, kAlertManager = 32878,
    kPrint = 57607, kPrint2 = 32889, kPrintPreview = 57609,
  };

  // The tick count of the refresh pass (tests step it by hand).
  std::function<DWORD()> m_tickCount;
  // Text of the message boxes' caption.
  static std::string s_caption;

  CVCF1 m_grid;
  int m_editing = 0;
  int m_busy = 0;
  int32_t m_currentSheet = 1;
  short m_rowHeightBase = 160;
  int m_sorting = 0;
  int m_inTimer = 0;
  // A refresh pass keeps the user's selection for all its rows.
  bool m_passKeepsSelection = false;
  int m_syntheticClick = 0;
  bool m_visibleRowsValid = false;
  HWND m_outer = nullptr;  // the window whose minimised state counts
  // What the last pass that painted nothing saw.
  struct IdleLook {
    const CWatchPage* page;
    uint64_t marks;
    uint32_t actions;
    bool visible, minimised;
    bool operator==(const IdleLook&) const = default;
  };
  std::optional<IdleLook> m_idleLook;
  int m_visibleRows = 0;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg LRESULT OnRowEditedMessage(WPARAM row, LPARAM page);
  afx_msg void OnUpdateCustomOrDow(CCmdUI* ui);
  afx_msg void OnQuickQuote();
  afx_msg void OnUpdateQuickQuote(CCmdUI* ui);
  afx_msg void OnUpdateDeleteRow(CCmdUI* ui);
  afx_msg void OnUpdateFormatAlerts(CCmdUI* ui);
  afx_msg void OnUpdateOptionPage(CCmdUI* ui);
  void showPlacedPage(CWatchPage* page);
  afx_msg void OnUpdateSetAlertActions(CCmdUI* ui);
  // The commands whose dialogs are not part of the quote list yet.
  afx_msg void OnUpdateNotAvailable(CCmdUI* ui) { ui->Enable(FALSE); }
  DECLARE_MESSAGE_MAP()
  DECLARE_EVENTSINK_MAP()

 private:
  bool gridReady() const { return m_grid.m_hWnd != nullptr; }
  void applyFont(bool withHeight);
  void greyLook();
  bool isRowGrey(int32_t row);
  void writeCells(CWatchPage* page, CWatchObj* row);
  int visibleRows();
  int box(const char* text, UINT style);
  void preparePrint();
  void printThrough(bool preview);
};

// The quote list's MDI child frame (template 0x3141).
class CWatchMDI : public CMDIChildWnd {
  DECLARE_DYNCREATE(CWatchMDI)
 public:
  static constexpr UINT kResourceId = 0x3141;
  // The program shows the list's tool bar and kicks idle processing here.
  static void SetActivationHook(std::function<void(CWatchMDI*, bool)> hook) { s_activated = std::move(hook); }

 protected:
  afx_msg void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd);
  DECLARE_MESSAGE_MAP()

 private:
  static inline std::function<void(CWatchMDI*, bool)> s_activated;
};

namespace realtime {
// The text of one cell of a row, by column id, as the quote list shows it;
// empty optional-like result through `known`: false leaves the cell as it
// is (the field has no value yet). `price` says the text goes in as an
// entry (formatted price).
struct WatchCellText {
  bool known = false;
  bool price = false;
  std::string text;
};
WatchCellText WatchCell(const CWatchPage& page, CWatchObj& row, uint16_t columnId);
// The same as the column shows it: a plain number in the column's number
// format ("0" to "0.0000"), as the grid would draw it. Written so, a cell
// is written again only when what it shows changes.
WatchCellText WatchCell(const CWatchPage& page, CWatchObj& row, const CColumnInfo& column);
// The symbol cell's text: entered text of a label, the symbol with its
// delayed or denial suffix.
std::string WatchSymbolText(CWatchObj& row, bool* delayed = nullptr);
}  // namespace realtime
