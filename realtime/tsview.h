#pragma once
// The time-and-sales view: the ticks of its document as a report list,
// newest first, under a symbol edit box in which the user types or drops
// the symbol to follow, with an arrow beside it for the direction of the
// last tick. Its frame is CTSMDI; the settings dialog is CTimeAndSalesDlg
// (realtime/tsdialog.h).
#include <functional>
#include <string>

#include "calendar/timezones.h"
#include "platform/mfcwin/afx_cmnctrl.h"
#include "platform/mfcwin/afx_ctrl.h"
#include "platform/mfcwin/afx_doc.h"
#include "platform/mfcwin/afx_frame.h"
#include "platform/ole/oledrag.h"
#include "realtime/tsdoc.h"
#include "rt/cache/fractrep.h"
#include "shell/windows/small_edits.h"

struct TICKREC;

class CTSView : public CView {
  DECLARE_DYNCREATE(CTSView)
 public:
  static constexpr UINT kListId = 100, kSymbolEditId = 101, kUpArrowId = 109, kDownArrowId = 110;
  static constexpr UINT kIconUp = 5290, kIconDown = 5291;
  static constexpr UINT kContextMenu = 5175;
  static constexpr UINT_PTR kTimerId = 1;
  static constexpr int kTypeWidth = 65;
  // Logical columns.
  enum Column { kDate = 0, kTime = 1, kType = 2, kPrice = 3, kVolume = 4, kChange = 5 };

  CTSView();
  ~CTSView() override;

  CTSDoc* GetDocument() const { return static_cast<CTSDoc*>(CView::GetDocument()); }
  void OnDraw(CDC*) override {}
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // A batch of ticks: history appended in the order received up to the
  // keep count, new ticks inserted at the top and the list trimmed.
  bool AddTicks(int count, bool newTicks, int kind, const TICKREC* records);
  // One row at a position; its position, -1 without a document.
  int AddTickRow(int position, const TICKREC& tick, double previousClose, TimeZoneCode zone, uint8_t kind);
  // The text of a row's logical column (each column's sub-item is its
  // logical number).
  std::string CellText(int row, int logical) const;
  // The list column of a logical column (-1: not shown).
  int ColumnIndex(int logical) const;
  bool HasTypeColumn() const;
  void AddTypeColumn();
  void RemoveTypeColumn();
  void FitFrameToColumns();
  void LayoutList();
  void PlaceSymbolEdit();
  void StartTimer();
  void StopTimer();
  bool TimerRunning() const { return m_timer != 0; }
  // The symbol the user typed or dropped: the document stops, takes it and
  // starts again.
  void TakeSymbol(const char* symbol);

  // Whether the up (1) or down (0) arrow shows; -1 neither.
  int ArrowShown() const;

  CListCtrl m_list;
  CQuickEdit m_symbolEdit;
  CStatic m_upArrow;
  CStatic m_downArrow;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnUpdateProperties(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()

 private:
  class DropTarget : public COleDropTarget {
   public:
    explicit DropTarget(CTSView& view) : m_view(view) {}
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint) override;
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint) override;
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override;

   private:
    CTSView& m_view;
  };
  void SetupColumns();
  void showArrow(bool up);
  std::string priceText(double price, bool change);
  void setColumnWidths();

  void localTime(DateValue value, TimeZoneCode zone, int& month, int& day, int& year, int& hour, int& minute,
                 int& second);
  struct LocalHour {
    bool valid = false;
    TimeZoneCode zone = 0;
    DateValue start = 0;
    int month = 0, day = 0, year = 0, hour = 0;
  };

  COleDataSource m_source;
  DropTarget m_dropTarget{*this};
  UINT_PTR m_timer = 0;
  CRect m_editRect;
  int m_displayType = 4, m_fractionFormat = 0, m_rounding = 0;
  CDoubleToFractRep m_rep;
  bool m_hasType = false;
  LocalHour m_localHour;
};

// The time-and-sales MDI child frame (template 0x3139).
class CTSMDI : public CMDIChildWnd {
  DECLARE_DYNCREATE(CTSMDI)
 public:
  static constexpr UINT kResourceId = CTSDoc::kTemplateId;
  // The program shows the tool bar and kicks idle processing here.
  static void SetActivationHook(std::function<void(CTSMDI*, bool)> hook) { s_activated = std::move(hook); }

 protected:
  afx_msg void OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd);
  DECLARE_MESSAGE_MAP()

 private:
  static inline std::function<void(CTSMDI*, bool)> s_activated;
};
