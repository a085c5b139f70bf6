#pragma once
// One page of a quote list: a named list of rows requested from the data
// server as one security list, its columns, and the bookkeeping that tells
// the view which rows to repaint. The page type decides where the rows come
// from: symbols the user types (23), an option chain (24), the Dow 30 (25)
// or one of the server's ranked lists (26 to 43).
//
// Every page charges one unit of its kind's page limit while it is usable
// and gives it back on disconnection, new rights and destruction; rows
// count against the day's symbol universe and the open-quote universe.
//
// Page archive (framework archive, docs/carchive-encoding.md): u32 version
// 5; name; i32 default-selection flag, page type, re-layout pending; the
// columns as an object list; symbol pages the rows as an object list;
// options pages the underlying. Versions 1 to 5 are read.
#include <cstdint>
#include <string>

#include "calendar/datevalue.h"
#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_coll.h"
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"
#include "realtime/rowqueue.h"
#include "realtime/watchobj.h"
#include "rt/rtseclist.h"

class CDocument;
class CWatchPage;

// What a page needs of the quote-list document that holds it (and, through
// it, of the view). Every operation is safe while no view exists.
class CWatchPageOwner {
 public:
  virtual ~CWatchPageOwner() = default;
  virtual void OnRowChanged(CWatchPage* page, CWatchObj* row) = 0;
  virtual bool IsCurrentPage(const CWatchPage* page) const = 0;
  virtual void ShowPage(int tabIndex, int force) = 0;
  virtual void ResetGrid() = 0;
  virtual void PaintRow(CWatchObj* row) = 0;
  virtual void SetPageTitle(const char* title) = 0;
  virtual CDocument* PageDocument() const { return nullptr; }
  virtual std::string PageWorkspaceName() const { return {}; }

  // The repaint flags a changed row holds once OnRowChanged has queued it
  // on the current page; 0 when the owner makes no such promise. A row that
  // holds them and is in its page's repaint queue is not announced again:
  // nothing would change, and most field updates are such repeats.
  uint8_t m_queuedRowFlags = 0;
};

// One entry of the page-type table.
struct WatchPageType {
  const char* name;
  const char* description;
  int32_t type;
  int32_t defaultSelection;
};

class CWatchPage : public CObject, public RTSecList, public CWatchRowHost {
  DECLARE_SERIAL(CWatchPage)
 public:
  static constexpr int32_t kCustom = 23, kOptions = 24, kDow30 = 25, kFirstRanked = 26, kLastRanked = 43;
  enum State : int32_t { kUsable = 0, kDisabled = 1, kNotConnected = 2, kEndOfDay = 3 };
  static constexpr uint16_t kAlarmColumn = 45;

  // The 21 page types, 23 to 43 in order.
  static const WatchPageType* PageTypes();
  static constexpr int kPageTypeCount = 21;
  static const WatchPageType* FindPageType(int32_t type);
  static bool IsSymbolPageType(int32_t type) { return type >= kCustom && type <= kDow30; }
  static bool IsRankedPageType(int32_t type) { return type >= kFirstRanked && type <= kLastRanked; }

  CWatchPage();
  ~CWatchPage() override;
  CWatchPage(const CWatchPage&) = delete;
  CWatchPage& operator=(const CWatchPage&) = delete;

  bool IsSymbolPage() const { return IsSymbolPageType(m_pageType); }
  bool IsRankedPage() const { return IsRankedPageType(m_pageType); }
  bool IsOptionsPage() const { return m_pageType == kOptions; }

  // Columns.
  void UseOptionColumns();
  void UseSymbolColumns();
  void UseRankColumns();
  void BuildFieldList();
  bool SetColumnWidth(int32_t position, int16_t width);
  void DeleteColumns();

  // Rows.
  CWatchObj* GetRow(int index) const;
  int RowCount() const { return static_cast<int>(size()); }
  bool ContainsRow(const CWatchObj* row) const;
  CWatchObj* SetRowSymbol(int32_t rowNumber, const char* symbol, int32_t disabled, int request);
  void InsertRowNumber(int32_t n);
  void DeleteRowNumber(int32_t n);
  // Every field update of a row passes here: kept inline.
  void RowChanged(CWatchObj* row) override {
    if (!m_doc) return;
    const uint8_t queued = m_doc->m_queuedRowFlags;
    if (queued && (row->m_repaint & queued) == queued && m_queue.IsQueued(row, row->m_rowNumber)) return;
    m_doc->OnRowChanged(this, row);
  }
  CDocument* RowDocument() const override;
  std::string RowWorkspaceName() const override;

  // Rows changed while the page was not shown.
  void QueueRow(CWatchObj* row);
  void QueueAllRows();
  void RemoveMapping(CWatchObj* row);
  uint32_t HasChangedRows() const { return m_changedRows.IsEmpty() ? 0u : 0xFFFFFFFFu; }
  POSITION GetFirstChangedRow() const { return m_changedRows.GetStartPosition(); }
  CWatchObj* GetNextChangedRow(POSITION& position) const;
  void ClearChangedRows() { m_changedRows.RemoveAll(); }

  // Whether a row has alert actions (a view paints those rows out of sight
  // too); the rows are looked at again after a row may have gained some.
  bool HasAlertActionRows() const;

  // The repaint queue, in grid order.
  void MarkRowDirty(CWatchObj* row) {
    if (row) m_queue.MarkRowDirty(row, row->m_rowNumber);
  }
  void UnmarkRow(CWatchObj* row) {
    if (row) m_queue.UnmarkRow(row, row->m_rowNumber);
  }
  void ClearDirtyRows() { m_queue.ClearDirtyRows(); }
  int GetFirstQueuedRow() const { return m_queue.GetFirstQueuedRow(); }
  CWatchObj* GetNextQueuedRow(int& position) const { return m_queue.GetNextQueuedRow(position); }
  size_t QueuedCount() const { return m_queue.QueuedCount(); }
  size_t LowestQueuedIndex() const { return m_queue.LowestQueuedIndex(); }
  uint64_t MarkCount() const { return m_queue.MarkCount(); }
  void PaintQueuedRows();
  void RepaintAllRows();

  // Server requests.
  void RequestDow30();
  void RequestOptionChain(const char* underlying);

  // Server callbacks.
  void OnSecListStart(int count) override;
  void OnSecListStop(void* endRecord) override;
  RTSec_Base* OnSecCreateNew() override;
  void OnSecClosed(int index) override;

  // Rights and connection, called by the document.
  void OnServerConnect();
  void OnServerDisconnect();
  void CloseRows();
  void OnRightsChanged();
  void SetNeedsRefresh();
  // Gives the page unit back, when the page holds one.
  void ReleasePageUnit();

  void Serialize(CArchive& ar) override;

  // The view's access to the list's request settings.
  int SubscribeFlag() const { return m_perItem; }

  CMapPtrToPtr m_changedRows;
  CObList m_columns;
  CWatchPageOwner* m_doc = nullptr;
  CString m_name;
  CString m_description;
  int32_t m_pageType = kCustom;
  int32_t m_tabIndex = -1;
  int32_t m_defaultSelection = 0;
  int32_t m_relayoutPending = 0;
  int32_t m_needsRefresh = 1;
  DateValue m_listTime = 0;
  int32_t m_viewSortKey = 2147483647;
  CString m_underlying;
  int32_t m_listReceived = 0;
  int32_t m_state = kUsable;
  int32_t m_holdsPageUnit = 0;

 private:
  void useColumns(const CObList& defaults, bool allowAlarm);
  void takePageUnit();
  bool isCurrent() const { return m_doc && m_doc->IsCurrentPage(this); }
  void requestRowsAfterStateChange();
  // The universe checks of one row; answers the denial reason (0 cleared).
  struct Universes;
  int32_t checkUniverses(CWatchObj* row, Universes& u);
  void deny(CWatchObj* row, int32_t reason);
  void resetAfterMove();

  realtime::CRowRepaintQueue<CWatchObj> m_queue;
  mutable bool m_actionRowsKnown = false, m_hasActionRows = false;
  mutable uint32_t m_actionsSeen = 0;
  mutable int m_actionRowsCount = 0;
};
