// The news items control: the saved searches of a news window, one search
// topic a row. It never talks to the server: it tells the host which
// searches to open (NewSearchTopic) and close (RemoveSearchTopic), and the
// host reports the headline counts back (SetHeadlineCount). Rows blink
// until their first count arrives; while the server is away or in its
// nightly run the control is disabled and every row shows one picture.
//
// Archive: 0xAAABBBCC, version 2, the row count, each topic in its own
// format, the two column widths, the orders of both columns and the sort
// column.
#include <algorithm>
#include <cstring>
#include <vector>

#include "newsctl/module/newsctl_ids.h"
#include "newsctl/searchdialogs.h"
#include "newsctl/searchtopic.h"
#include "platform/ole/oledrag.h"
#include "platform/ole/olectl.h"
#include "rt/dataservicerights.h"
#include "rt/rtnews.h"

namespace newsctl {
namespace {

// Keeps saved searches as rows of a two-column list view, where a row's item data points at a
// heap-allocated topic. New rows from the host, the dialogs, a drop or an archive pass through
// AddNewsItem, which stores the topic and fires the event that asks for the search. Counts come
// back by search text, are looked up in a cached copy of the row order and end the row's blinking.
// Code that changes rows, their order or their data must call ListChanged before the next lookup.
// A topic is deleted after its remove event has fired.
constexpr UINT kListId = 102;
constexpr UINT_PTR kBlinkTimer = 1;
// One picture step per tick: the six frames 11 to 16 make a full cycle in 1.5 seconds.
constexpr UINT kBlinkMs = 250;
// Written first in the archive and checked before anything else is read, so a foreign stream is
// refused before a row is touched.
constexpr DWORD kArchiveMagic = 0xAAABBBCC;
constexpr LONG kArchiveVersion = 2;
constexpr UINT kBitmapStates = 201;
constexpr UINT kMenuRightClick = 204;
constexpr UINT kIdsNoEntitlement = 116;
constexpr UINT kIdsConcurrentLimit = 120;
constexpr UINT kIdsConfirmRemove = 57350;
constexpr UINT kIdsConfirmDelete = 57349;

// Command ids that arrive as WM_COMMAND from the popup menu and are handled in OnItemCommand. They
// must agree with the menu resource.
enum : UINT {
  kCmdSymbolSearch = 32768,
  kCmdSymbolListSearch = 32769,
  kCmdKeywordSearch = 32770,
  kCmdDelete = 32771,
  kCmdRemoveAsked = 32772,
  kCmdFormat = 32773,
  kCmdAlertActions = 32775,
};

// Indexes into the image strip. Adding the shift of 4 to a kind gives its picture with alert
// actions: keyword 3 becomes 7, list 6 becomes 10. The shifted range therefore ends just below the
// first blink frame, 11, and a new kind would need the strip and these numbers rearranged
// together.
enum : int {
  kImageDisabled = 1,
  kImageKeyword = 3,
  kImageLatest = 4,
  kImageSymbol = 5,
  kImageList = 6,
  kImageAlertShift = 4,
  kBlinkFirst = 11,
  kBlinkLast = 16,
};

// Event numbers as the host's sink receives them. The argument lists given to FireEvent have to
// stay in step with what the host expects for that number.
enum : DISPID {
  kEvNewSearchTopic = 1,
  kEvRemoveSearchTopic = 2,
  kEvSelChange = 3,
  kEvSetItemAlerts = 5,
  kEvIsTextSymbol = 6,
};

// The VTS_ strings are char literals that join by adjacency, while FireEvent is given them as
// bytes.
const BYTE* params(const char* p) { return reinterpret_cast<const BYTE*>(p); }

CString moduleString(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// Symbol texts are put through this both when stored in a topic and when looked up, which is what
// lets FindNewsItemIndex compare plain bytes. Keyword texts skip it on both sides.
CString normalised(const char* text) {
  CSearchString s(text);
  s.Normalize();
  return s;
}

// An empty text and "*" both stand for the search without a filter.
bool isLatest(const CString& text) { return text.IsEmpty() || text.CompareNoCase("*") == 0; }

// Latest headlines, other keyword searches, symbol lists, single symbols.
int group(const CSearchTopic& t) {
  // The result is the sort rank, and the order of the tests matters: "*" is normally flagged as a
  // keyword search too, so it must be caught first. "AB CD" as symbols contains a space and gives
  // 2, "AB" gives 3.
  if (isLatest(t.m_strSearchText)) return 0;
  if (t.m_bByKeyword) return 1;
  return t.m_strSearchText.Find(' ') >= 0 ? 2 : 3;
}

// Reduces a difference to -1, 0 or 1, so that a comparison can be negated for descending order and
// a wide difference is not cut when returned as int.
int sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Orders by display name, byte by byte and so with case, then by article limit. The limits are
// compared as unsigned: -1 counts as 4294967295 and sorts after 10. Widening to long long keeps
// the subtraction from wrapping.
int compareNames(const CSearchTopic& a, const CSearchTopic& b) {
  const int c = sign(std::strcmp(a.m_strDisplayName, b.m_strDisplayName));
  if (c) return c;
  return sign(static_cast<long long>(static_cast<uint32_t>(a.m_nArticles)) -
              static_cast<long long>(static_cast<uint32_t>(b.m_nArticles)));
}

class CNewsItemsCtrl;

// Accepts plain text dropped on the control. Its methods are defined below the control's class
// because they cast the window to it and call its members.
class CNewsDropTarget : public COleDropTarget {
 public:
  DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
  DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
};

// Owns the topics. AddNewsItem allocates them, the list's item data holds the pointer, and
// RemoveCurrentSelection and ResetContent delete them. Pointers handed out through GetItemData and
// the events are borrowed, and end with the row.
class CNewsItemsCtrl : public COleControl {
  DECLARE_OLECREATE_EX(CNewsItemsCtrl)
  DECLARE_DISPATCH_MAP()

 public:
  CNewsItemsCtrl() {
    SetInterfaceIds(kNewsItemsIid, kNewsItemsEventsIid);
    SetPropPageIds({kNewsItemsPage});
  }

  // ----- Dispatch ------------------------------------------------------------------
  BOOL RemoveCurrentSelection() {
    // The control ignores most requests while disabled. The window handle is tested as well,
    // because a host may call before the list exists.
    if (m_disabled || !m_list.m_hWnd) return FALSE;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return FALSE;
    // The topic has to be fetched before the row goes, since the row's item data is the place that
    // holds it.
    auto* topic = TopicAt(row);
    m_list.DeleteItem(row);
    ListChanged();
    // The host still gets a live topic here, so it can read which search to close. Deleting first
    // would hand it a dead pointer.
    FireEvent(kEvRemoveSearchTopic, params(VTS_INT_PTR), TopicData(topic));
    delete topic;
    const int left = m_list.GetItemCount();
    // The selection stays at the same position, or moves to the new last row. With rows 0 to 4,
    // removing 2 selects the old row 3, now at 2; removing 4 selects 3.
    if (left > 0) Select(row < left ? row : left - 1);
    m_modified = TRUE;
    UpdateBlinking();
    return TRUE;
  }
  // Adds a row at the end, attaches its topic, asks the host for the search and then sorts.
  // Returns -1 when disabled, when a text is null or when there is no list. "*" as the search
  // forces a keyword search, and "*" as the display name is replaced by the module's own wording.
  LONG AddNewsItem(LPCTSTR display, LPCTSTR search, LONG articles, LONG begin, LONG end, BOOL caseSensitive,
                   BOOL wholeWords, BOOL byKeyword, const LONG* alerts, LONG alertCount, short source,
                   BOOL enableAlerts, BOOL signalUnknown, BOOL setCurrent) {
    if (m_disabled || !search || !display || !m_list.m_hWnd) return -1;
    if (std::strcmp(search, "*") == 0) byKeyword = TRUE;
    const CString name = std::strcmp(display, "*") == 0 ? moduleString(kIdsLatestHeadlines) : CString(display);
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = m_list.GetItemCount();
    item.pszText = const_cast<char*>(name.GetString());
    // The list keeps no fixed picture. It asks through LVN_GETDISPINFO whenever it paints, so the
    // picture follows the topic's state.
    item.iImage = I_IMAGECALLBACK;
    const int at = m_list.InsertItem(&item);
    ListChanged();
    if (at < 0) return -1;
    // The count column is asked for at paint time too, which is why a new count needs a redraw but
    // no text update.
    m_list.SetItemText(at, 1, LPSTR_TEXTCALLBACK);
    const CString text = byKeyword ? CString(search) : normalised(search);
    auto* topic = new CSearchTopic(name, text, articles, begin, end, caseSensitive, wholeWords, byKeyword,
                                   static_cast<BYTE>(source), m_hWnd);
    // Alerts stay off while the actions are added and the host opens the search. They are set as
    // requested near the end.
    topic->DisableAlerts();
    topic->SetWaiting(TRUE);
    for (LONG i = 0; alerts && i < alertCount; ++i) topic->AddAlertAction(static_cast<DWORD>(alerts[i]));
    // The topic must be attached before the events below: a host that reports a count from inside
    // the event finds the row by this pointer, and the selection event passes it on.
    m_list.SetItemData(at, reinterpret_cast<DWORD_PTR>(topic));
    // Invalidated a second time because the list may have asked for display data during the
    // insertion, which would have cached this row with no topic.
    ListChanged();
    UpdateBlinking();
    FireNewSearch(*topic, signalUnknown);
    if (setCurrent) Select(at);
    if (enableAlerts)
      topic->EnableAlerts();
    else
      topic->DisableAlerts();
    Sort();
    m_modified = TRUE;
    return at;
  }
  // Opens the dialog that fits the kind of search: keyword, single symbol, or symbol list when the
  // text contains a space. On OK it closes the old search at the host, changes the topic in place
  // and opens the new search, so the row and the topic's address stay the same.
  void EditSelectedItem() {
    if (m_disabled || !m_list.m_hWnd) return;
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    CSearchTopic* topic = row >= 0 ? TopicAt(row) : nullptr;
    if (!topic) return;
    // An empty text is rewritten as "*" and marked as keyword, so the keyword dialog below takes
    // it.
    if (topic->m_strSearchText.IsEmpty()) {
      topic->SetSearchText("*");
      topic->m_bByKeyword = TRUE;
    }
    CString name, text;
    if (topic->m_bByKeyword) {
      CKeywordSearchDlg dlg(this);
      dlg.m_strName = topic->m_strDisplayName;
      dlg.m_strSearchText = topic->m_strSearchText;
      dlg.m_bCaseSensitive = topic->m_bCaseSensitive;
      dlg.m_bWholeWordsOnly = topic->GetWholeWordsOnly();
      dlg.m_nMaxHistory = topic->m_nArticles;
      dlg.m_nBegin = topic->m_nBegin;
      dlg.m_nEnd = topic->m_nEnd;
      dlg.m_nNewsSource = topic->GetNewsSource();
      // Messages still run while the dialog is open, so the host may have removed the row
      // meanwhile. Own compares the pointer with the rows' topics and never reads through it,
      // which makes the test valid even for a deleted topic.
      if (dlg.DoModal() != IDOK || !Own(topic)) return;
      // Fired before any field changes, so the host sees the search it actually opened and can
      // close that one.
      FireEvent(kEvRemoveSearchTopic, params(VTS_INT_PTR), TopicData(topic));
      Take(*topic, dlg.m_nMaxHistory, dlg.m_nBegin, dlg.m_nEnd, dlg.m_nNewsSource);
      topic->m_bCaseSensitive = dlg.m_bCaseSensitive;
      topic->SetWholeWordsOnly(dlg.m_bWholeWordsOnly);
      name = dlg.m_strName;
      text = dlg.m_strSearchText;
    } else if (topic->m_strSearchText.Find(' ') < 0) {
      CSymbolSearchDlg dlg(this);
      dlg.m_strSymbol = topic->m_strSearchText;
      dlg.m_nMaxHistory = topic->m_nArticles;
      dlg.m_nBegin = topic->m_nBegin;
      dlg.m_nEnd = topic->m_nEnd;
      dlg.m_nNewsSource = topic->GetNewsSource();
      if (dlg.DoModal() != IDOK || !Own(topic)) return;
      FireEvent(kEvRemoveSearchTopic, params(VTS_INT_PTR), TopicData(topic));
      Take(*topic, dlg.m_nMaxHistory, dlg.m_nBegin, dlg.m_nEnd, dlg.m_nNewsSource);
      // A single symbol has no name of its own: the symbol serves as both name and text.
      name = text = dlg.m_strSymbol;
    } else {
      CSymbolListDlg dlg(this);
      dlg.m_strListName = topic->m_strDisplayName;
      dlg.m_strSymbols = topic->m_strSearchText;
      dlg.m_nMaxHistory = topic->m_nArticles;
      dlg.m_nBegin = topic->m_nBegin;
      dlg.m_nEnd = topic->m_nEnd;
      dlg.m_nNewsSource = topic->GetNewsSource();
      if (dlg.DoModal() != IDOK || !Own(topic)) return;
      FireEvent(kEvRemoveSearchTopic, params(VTS_INT_PTR), TopicData(topic));
      Take(*topic, dlg.m_nMaxHistory, dlg.m_nBegin, dlg.m_nEnd, dlg.m_nNewsSource);
      name = dlg.m_strListName;
      text = dlg.m_strSymbols;
    }
    // "*" may be typed in any of the three dialogs, and turns the topic into the latest headlines
    // search whatever kind it was.
    if (text == "*") {
      name = moduleString(kIdsLatestHeadlines);
      topic->m_bByKeyword = TRUE;
    }
    topic->SetDisplayName(name);
    // The old count belongs to the old search. It is cleared before the row is redrawn.
    topic->SetHeadlineCount(0);
    const int at = RowOf(topic);
    if (at >= 0) {
      m_list.SetItemText(at, 0, name);
      m_list.RedrawItems(at, at);
    }
    // Must follow the "*" test, which can change the keyword flag and with it whether the text is
    // normalised.
    topic->SetSearchText(topic->m_bByKeyword ? text : normalised(text));
    topic->SetWaiting(TRUE);
    UpdateBlinking();
    FireNewSearch(*topic, TRUE);
    FireEvent(kEvSelChange, params(VTS_INT_PTR), reinterpret_cast<intptr_t>(topic));
    m_modified = TRUE;
  }
  void CreateSymbolSearch() {
    // The entitlement is tested first, so its message can appear even while the control is
    // disabled.
    if (!Entitled(SERVICE_SYMBOL_NEWS) || m_disabled) return;
    CSymbolSearchDlg dlg(this);
    if (dlg.DoModal() != IDOK) return;
    // Symbol searches pass case-insensitive and whole words as fixed values. The three create
    // methods also enable alerts, set the signal flag and select the new row.
    AddNewsItem(dlg.m_strSymbol, dlg.m_strSymbol, dlg.m_nMaxHistory, dlg.m_nBegin, dlg.m_nEnd, FALSE, TRUE, FALSE,
                nullptr, 0, dlg.m_nNewsSource, TRUE, TRUE, TRUE);
  }
  void CreateKeywordSearch() {
    if (!Entitled(SERVICE_KEYWORD_NEWS) || m_disabled) return;
    CKeywordSearchDlg dlg(this);
    if (dlg.DoModal() != IDOK) return;
    AddNewsItem(dlg.m_strSearchText, dlg.m_strSearchText, dlg.m_nMaxHistory, dlg.m_nBegin, dlg.m_nEnd,
                dlg.m_bCaseSensitive, dlg.m_bWholeWordsOnly, TRUE, nullptr, 0, dlg.m_nNewsSource, TRUE, TRUE, TRUE);
  }
  void CreateSymbolListSearch() {
    if (!Entitled(SERVICE_SYMBOL_NEWS) || m_disabled) return;
    CSymbolListDlg dlg(this);
    if (dlg.DoModal() != IDOK) return;
    AddNewsItem(dlg.m_strListName, dlg.m_strSymbols, dlg.m_nMaxHistory, dlg.m_nBegin, dlg.m_nEnd, FALSE, TRUE, FALSE,
                nullptr, 0, dlg.m_nNewsSource, TRUE, TRUE, TRUE);
  }
  // Takes a news item as a pointer-sized number. Several rows may share a search text but differ
  // in other settings, so the loop resumes after each hit and MatchesNewsItem decides whether the
  // count is meant for that row. Ignored while disabled.
  void SetHeadlineCount(intptr_t data) {
    const auto* item = reinterpret_cast<const RTNewsItem*>(data);
    if (m_disabled || !item || !m_list.m_hWnd) return;
    for (int row = FindNewsItemIndex(item->GetSearchString(), item->IsByKeyword(), -1); row >= 0;
         row = FindNewsItemIndex(item->GetSearchString(), item->IsByKeyword(), row)) {
      CSearchTopic* topic = TopicAt(row);
      if (!topic || !topic->MatchesNewsItem(item)) continue;
      // Ends the row's blinking; the UpdateBlinking call after the loop stops the timer once no
      // topic is waiting.
      topic->SetWaiting(FALSE);
      topic->SetHeadlineCount(static_cast<UINT>(item->GetHeadlineCount()));
      RefreshRow(row);
    }
    UpdateBlinking();
  }
  void SerializeArchive(intptr_t data) {
    if (auto* ar = reinterpret_cast<CArchive*>(data)) Serialize(*ar);
  }
  void ResetContent() {
    // Tells the host that nothing is selected before the first topic dies, so it can let go of the
    // pointer it got with the last selection.
    FireEvent(kEvSelChange, params(VTS_INT_PTR), intptr_t{0});
    if (!m_list.m_hWnd) return;
    const int rows = m_list.GetItemCount();
    for (int i = 0; i < rows; ++i) {
      CSearchTopic* topic = TopicAt(i);
      // The row gives up its pointer before the event fires. A lookup made by the host from inside
      // the event then meets an empty row instead of a topic about to be deleted.
      m_list.SetItemData(i, 0);
      ListChanged();
      FireEvent(kEvRemoveSearchTopic, params(VTS_INT_PTR), TopicData(topic));
      delete topic;
    }
    m_list.DeleteAllItems();
    ListChanged();
    if (rows > 0) m_modified = TRUE;
    UpdateBlinking();
  }
  LONG GetCurrentSel() {
    if (m_disabled || !m_list.m_hWnd) return -1;
    return m_list.GetNextItem(-1, LVNI_SELECTED);
  }
  intptr_t GetItemData(LONG row) {
    if (m_disabled || !m_list.m_hWnd) return 0;
    return TopicData(TopicAt(static_cast<int>(row)));
  }
  // Finds the next row after the given one with the same kind and exactly the same text. Pass -1
  // to start at row 0, then the last result to go on; -1 comes back when there are no more, when
  // disabled or when the text is null.
  LONG FindNewsItemIndex(LPCTSTR text, BOOL byKeyword, LONG after) {
    if (m_disabled || !m_list.m_hWnd || !text) return -1;
    // A keyword text is compared as it stands: no copy for every headline.
    const CString normal = byKeyword ? CString() : normalised(text);
    const char* wanted = byKeyword ? text : normal.GetString();
    // Lengths are compared first, which rules out most rows cheaply and keeps memcmp inside both
    // texts.
    const int length = static_cast<int>(std::strlen(wanted));
    const auto& topics = Topics();
    const int rows = static_cast<int>(topics.size());
    for (int row = std::max<LONG>(after + 1, 0); row < rows; ++row) {
      const CSearchTopic* topic = topics[static_cast<size_t>(row)];
      // The flags are compared as truth values, since a BOOL from outside may be any nonzero
      // number.
      if (topic && (topic->m_bByKeyword != FALSE) == (byKeyword != FALSE) &&
          topic->m_strSearchText.GetLength() == length &&
          std::memcmp(topic->m_strSearchText.GetString(), wanted, static_cast<size_t>(length)) == 0)
        return row;
    }
    return -1;
  }
  BOOL IsModified() { return m_modified; }
  void SetModified() {
    if (!m_disabled) m_modified = TRUE;
  }
  void EODProcessingStarted() {
    m_disabled = TRUE;
    UpdateBlinking();
    if (m_list.m_hWnd) m_list.Invalidate();
  }
  // Enables the control again and puts the rows back to waiting with a count of 0, so they blink
  // until new counts arrive. The dispatch map uses it for "ConnectedToServer" as well. It fires no
  // search events itself.
  void EODProcessingFinished() {
    m_disabled = FALSE;
    if (!m_list.m_hWnd) return;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
      if (CSearchTopic* topic = TopicAt(row)) {
        topic->SetWaiting(TRUE);
        topic->SetHeadlineCount(0);
      }
      RefreshRow(row);
    }
    UpdateBlinking();
  }
  // Topics are marked as waiting, but the timer is stopped because the control is disabled: the
  // rows show the disabled picture until EODProcessingFinished runs.
  void DisconnectedFromServer() {
    m_disabled = TRUE;
    UpdateBlinking();
    if (!m_list.m_hWnd) return;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
      if (CSearchTopic* topic = TopicAt(row)) topic->SetWaiting(TRUE);
    m_list.Invalidate();
  }

  void AboutBox() override {
    CDialog about(kDlgAboutNewsItems);
    about.DoModal();
  }
  // Covers the stock properties only. The searches are saved through Serialize, which the host
  // calls with its own archive.
  void DoPropExchange(CPropExchange* px) override {
    ExchangeVersion(px, 0x00010000);
    ExchangeStockProps(px);
  }
  // Empty because the list fills the client area and paints itself.
  void OnDraw(CDC*, const CRect&, const CRect&) override {}

  // Storing writes rows in their present sorted order. Loading replaces the rows through
  // AddNewsItem, so the host gets the usual events for the old and the new searches. Both
  // directions end with a sort and a cleared modified flag.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      const int rows = m_list.m_hWnd ? m_list.GetItemCount() : 0;
      ar << static_cast<LONG>(kArchiveMagic) << kArchiveVersion << static_cast<LONG>(rows);
      for (int row = 0; row < rows; ++row) TopicAt(row)->Serialize(ar);
      ar << static_cast<LONG>(ColumnWidth(0)) << static_cast<LONG>(ColumnWidth(1));
      ar << static_cast<LONG>(m_order[0]) << static_cast<LONG>(m_order[1]) << static_cast<LONG>(m_sortColumn);
      m_version = kArchiveVersion;
    } else {
      LONG magic = 0, version = 0;
      ar >> magic;
      // The mark has its top bit set and reads back negative as a signed 32-bit number, hence the
      // comparison as DWORD.
      if (static_cast<DWORD>(magic) != kArchiveMagic) AfxThrowArchiveException(CArchiveException::badIndex, nullptr);
      ar >> version;
      m_version = version;
      // Version 0 is taken to have nothing after it: the present rows are kept and reading stops
      // here.
      if (version != 0) {
        ResetContent();
        LONG count = 0;
        ar >> count;
        for (LONG i = 0; i < count; ++i) {
          // A temporary that receives the archived fields. AddNewsItem builds the lasting topic
          // from them.
          CSearchTopic topic;
          topic.Serialize(ar);
          const ServiceLimit kind = topic.m_bByKeyword ? SERVICE_KEYWORD_NEWS : SERVICE_SYMBOL_NEWS;
          // Tested after the topic has been read, because its bytes must be consumed even when the
          // search is left out; otherwise the next topic would start at the wrong place.
          if (g_appDataServiceRights.GetCurrentUsage(kind) == 0) continue;
          std::vector<LONG> alerts;
          for (int a = 0; a < topic.GetAlertActionCount(); ++a)
            alerts.push_back(static_cast<LONG>(topic.GetAlertActions()[a]));
          // Signalling is off for restored searches. Each added row is selected in turn, so the
          // last one added ends up as the selection.
          AddNewsItem(topic.m_strDisplayName, topic.m_strSearchText, topic.m_nArticles, topic.m_nBegin, topic.m_nEnd,
                      topic.m_bCaseSensitive, topic.GetWholeWordsOnly(), topic.m_bByKeyword, alerts.data(),
                      static_cast<LONG>(alerts.size()), topic.GetNewsSource(), topic.AreAlertsEnabled(), FALSE, TRUE);
        }
        LONG w0 = 0, w1 = 0;
        ar >> w0 >> w1;
        if (m_list.m_hWnd) {
          // Only the low 16 bits are used: a stored 65661 gives a width of 125.
          m_list.SetColumnWidth(0, static_cast<int16_t>(w0));
          m_list.SetColumnWidth(1, static_cast<int16_t>(w1));
        }
        // Version 1 archives end after the widths and leave the present sort order as it is.
        if (version >= 2) {
          LONG o0 = 0, o1 = 0, column = 0;
          ar >> o0 >> o1 >> column;
          // The masks keep damaged values inside the valid range, 0 to 3 for names and 0 to 1 for
          // counts, and the column becomes 0 or 1 because it indexes m_order.
          m_order[0] = static_cast<int>(o0) & 3;
          m_order[1] = static_cast<int>(o1) & 1;
          m_sortColumn = column == 0 ? 0 : 1;
        }
      }
    }
    Sort();
    // Clears the flag that ResetContent and AddNewsItem set while loading.
    m_modified = FALSE;
  }

  // Dropped text (from the drop target): classified by the host, a keyword
  // asked about its case; TRUE when a row was added.
  BOOL DropText(const CString& dropped) {
    if (m_disabled) return FALSE;
    CString text = dropped;
    text.Trim();
    if (text.IsEmpty()) return FALSE;
    // Stays FALSE when the host does not answer the event, so the text is then treated as a
    // keyword.
    BOOL symbol = FALSE;
    FireEvent(kEvIsTextSymbol, params(VTS_BSTR VTS_PBOOL), text.GetString(), &symbol);
    BOOL caseSensitive = FALSE;
    if (!symbol) {
      const int answer = MessageBox("Do you want this keyword to be added as case sensitive?", moduleString(kIdsModuleTitle),
                                    MB_YESNOCANCEL | MB_ICONQUESTION);
      if (answer == IDCANCEL) return FALSE;
      caseSensitive = answer == IDYES;
    }
    // Dropped searches start with alerts and signalling off. A symbol text is normalised inside
    // AddNewsItem.
    return AddNewsItem(text, text, 10, 10, 0, caseSensitive, TRUE, !symbol, nullptr, 0, 0, FALSE, FALSE, TRUE) >= 0;
  }
  BOOL Disabled() const { return m_disabled; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_CREATE: {
        // The base class goes first, and its -1 is passed on so that the window's creation fails.
        const LRESULT r = COleControl::WindowProc(message, wParam, lParam);
        if (r == -1) return r;
        // Cells are 25 pixels wide, and magenta is the transparent colour.
        m_images.Create(kBitmapStates, 25, 1, RGB(255, 0, 255));
        CRect client;
        GetClientRect(&client);
        // Single selection is relied on throughout: the code asks for the first selected row and
        // treats it as the current one.
        if (!m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT,
                           client, this, kListId))
          return -1;
        m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
        m_list.SetImageList(&m_images, LVSIL_SMALL);
        m_list.InsertColumn(0, "News Items", LVCFMT_LEFT, 125);
        m_list.InsertColumn(1, "Count", LVCFMT_RIGHT, 50);
        m_dropTarget.Register(this);
        return r;
      }
      case WM_SIZE:
        if (m_list.m_hWnd) m_list.MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
        break;
      case WM_TIMER:
        if (wParam == kBlinkTimer) {
          Blink();
          return 0;
        }
        break;
      case WM_DESTROY:
        StopBlinking();
        // Must run while the list window still exists, because the topics are reachable only
        // through its item data. It works on a disabled control too, so topics are freed in that
        // state as well.
        ResetContent();
        m_dropTarget.Revoke();
        break;
      case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->idFrom == kListId) return OnListNotify(hdr);
        break;
      }
      case WM_COMMAND:
        if (OnItemCommand(LOWORD(wParam))) return 0;
        break;
      // Reaches the control when it has the focus itself. When the list has it, the key comes as
      // LVN_KEYDOWN.
      case WM_KEYDOWN:
        if (wParam == VK_DELETE && !m_disabled) {
          RemoveCurrentSelection();
          return 0;
        }
        break;
      // A topic is given this window's handle when it is made, and this notice marks the control
      // as modified. While disabled it is swallowed, so changes of server state do not count as
      // edits.
      case CSearchTopicLayout::kTopicChanged:
        if (!m_disabled) m_modified = TRUE;
        return 0;
      case CSearchTopicLayout::kAlertListChanged:
        if (m_list.m_hWnd) m_list.Invalidate();
        return 0;
      default:
        break;
    }
    return COleControl::WindowProc(message, wParam, lParam);
  }

 private:
  // The topics in the list's order, read once after each change of the
  // list: every arriving headline looks its topics up here.
  const std::vector<CSearchTopic*>& Topics() const {
    // The cache is mutable so that const lookups can fill it. A row without a topic is kept as
    // null, so indexes here equal row numbers and callers must test for null.
    if (!m_topicsRead) {
      m_topics.clear();
      const int rows = m_list.m_hWnd ? m_list.GetItemCount() : 0;
      for (int row = 0; row < rows; ++row) m_topics.push_back(reinterpret_cast<CSearchTopic*>(m_list.GetItemData(row)));
      m_topicsRead = true;
    }
    return m_topics;
  }
  // Needed after an insertion, a deletion, a sort or a change of item data. Without it TopicAt
  // could return a deleted topic or that of another row.
  void ListChanged() { m_topicsRead = false; }
  // Null for a row outside the list as well as for a row without a topic.
  CSearchTopic* TopicAt(int row) const {
    const auto& topics = Topics();
    return row >= 0 && row < static_cast<int>(topics.size()) ? topics[static_cast<size_t>(row)] : nullptr;
  }
  int RowOf(const CSearchTopic* topic) const {
    const auto& topics = Topics();
    for (size_t row = 0; row < topics.size(); ++row)
      if (topics[row] == topic) return static_cast<int>(row);
    return -1;
  }
  bool Own(const CSearchTopic* topic) const { return topic && RowOf(topic) >= 0; }
  int ColumnWidth(int c) const { return m_list.m_hWnd ? m_list.GetColumnWidth(c) : 0; }
  void Select(int row) { m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); }
  // Setting the callback value again makes the list ask ImageOf for the picture, and the redraw
  // fetches the count text anew.
  void RefreshRow(int row) {
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = I_IMAGECALLBACK;
    m_list.SetItem(&item);
    m_list.RedrawItems(row, row);
  }
  // Copies the settings the three dialogs have in common. EditSelectedItem calls it after the
  // remove event, which must still see the old values.
  static void Take(CSearchTopic& topic, int articles, int32_t begin, int32_t end, BYTE source) {
    topic.m_nArticles = articles;
    topic.m_nBegin = begin;
    topic.m_nEnd = end;
    topic.SetNewsSource(source);
  }
  // The arguments are variadic, so their number, order and types must match the VTS_ list exactly;
  // the casts are there for that.
  void FireNewSearch(const CSearchTopic& t, BOOL signal) {
    FireEvent(kEvNewSearchTopic, params(VTS_BSTR VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL VTS_BOOL VTS_I2 VTS_BOOL),
              t.m_strSearchText.GetString(), static_cast<LONG>(t.m_nArticles), static_cast<LONG>(t.m_nBegin),
              static_cast<LONG>(t.m_nEnd), t.m_bCaseSensitive, t.GetWholeWordsOnly(), t.m_bByKeyword,
              static_cast<short>(t.GetNewsSource()), signal);
  }

  // A unit left of the kind, or the entitlement message.
  BOOL Entitled(ServiceLimit kind) {
    if (g_appDataServiceRights.GetCurrentUsage(kind) != 0) return TRUE;
    const char* word = kind == SERVICE_SYMBOL_NEWS ? "Symbol" : "Keyword";
    CString text;
    // A limit of zero means the user has no right to this kind at all, otherwise the allowance is
    // used up. The chosen string is a format that takes the word.
    text.Format(moduleString(g_appDataServiceRights.GetEntitlementLimit(kind) == 0 ? kIdsNoEntitlement
                                                                                  : kIdsConcurrentLimit),
                word);
    MessageBox(text, AfxGetAppName(), MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }

  int ImageOf(const CSearchTopic* topic, int column) const {
    // The disabled state outranks everything, then waiting, then the kind of search. A symbol list
    // with alert actions gives 6 + 4 = 10.
    if (m_disabled) return kImageDisabled;
    if (!topic) return kImageDisabled;
    if (column == 1) return m_blinkFrame;
    if (topic->IsWaiting()) return m_blinkFrame;
    const int alert = topic->GetAlertActionCount() > 0 ? kImageAlertShift : 0;
    if (isLatest(topic->m_strSearchText)) return kImageLatest + alert;
    if (topic->m_bByKeyword) return kImageKeyword + alert;
    return (topic->m_strSearchText.Find(' ') < 0 ? kImageSymbol : kImageList) + alert;
  }

  // ----- Blinking --------------------------------------------------------------------
  void UpdateBlinking() {
    m_blinkUsers = 0;
    for (const CSearchTopic* t : Topics())
      if (t && t->IsWaiting()) ++m_blinkUsers;
    if (m_blinkUsers > 0 && !m_disabled) {
      if (!m_blinkTimer && m_hWnd) m_blinkTimer = static_cast<UINT>(SetTimer(kBlinkTimer, kBlinkMs, nullptr));
    } else {
      StopBlinking();
    }
  }
  void StopBlinking() {
    if (m_blinkTimer && m_hWnd) KillTimer(m_blinkTimer);
    // Zero means no timer is running, and lets UpdateBlinking start one again.
    m_blinkTimer = 0;
  }
  void Blink() {
    // Runs 11, 12 up to 16 and back to 11. The frame is shared, so waiting rows blink in step.
    m_blinkFrame = m_blinkFrame >= kBlinkLast ? kBlinkFirst : m_blinkFrame + 1;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
      if (const CSearchTopic* t = TopicAt(row); t && t->IsWaiting()) RefreshRow(row);
    UpdateBlinking();
  }

  // ----- Sorting ---------------------------------------------------------------------
  void Sort() {
    // The list hands Compare the item data of two rows, that is their topics, and this control as
    // the third argument.
    if (m_list.m_hWnd) m_list.SortItems(&CNewsItemsCtrl::Compare, reinterpret_cast<DWORD_PTR>(this));
    ListChanged();
  }
  static int Compare(LPARAM a, LPARAM b, LPARAM self) {
    const auto* me = reinterpret_cast<const CNewsItemsCtrl*>(self);
    const auto* x = reinterpret_cast<const CSearchTopic*>(a);
    const auto* y = reinterpret_cast<const CSearchTopic*>(b);
    // Rows without a topic count as equal to any other.
    if (!x || !y) return 0;
    const int order = me->m_order[me->m_sortColumn];
    int c = 0;
    if (me->m_sortColumn == 0) {
      // The name column has four orders: 0 by group and then name, 1 the same reversed, 2 by name
      // alone, 3 by name reversed. Under 0 the latest headlines come first and single symbols
      // last; under 1 it is the other way round.
      if (order <= 1) {
        c = sign(group(*x) - group(*y));
        if (!c) c = compareNames(*x, *y);
        return order == 1 ? -c : c;
      }
      c = compareNames(*x, *y);
      return order == 3 ? -c : c;
    }
    // Equal counts fall back to the name. The minus sign for descending order turns both keys
    // round, so names run backwards within equal counts.
    c = sign(static_cast<long long>(x->m_nHeadlineCount) - static_cast<long long>(y->m_nHeadlineCount));
    if (!c) c = sign(std::strcmp(x->m_strDisplayName, y->m_strDisplayName));
    return order == 1 ? -c : c;
  }
  // A click advances that column's order even if the other column was the sort key. From the
  // initial 0, the first click on the names gives 1, reversed groups, and the fourth returns to 0.
  void HeaderClick(int column) {
    if (column == 0)
      m_order[0] = (m_order[0] + 1) % 4;
    else
      m_order[1] = (m_order[1] + 1) % 2;
    m_sortColumn = column == 0 ? 0 : 1;
    m_modified = TRUE;
    Sort();
  }

  // ----- The list's notices and the commands ----------------------------------------
  LRESULT OnListNotify(const NMHDR* hdr) {
    switch (hdr->code) {
      case LVN_GETDISPINFO: {
        auto* info = const_cast<NMLVDISPINFO*>(reinterpret_cast<const NMLVDISPINFO*>(hdr));
        const CSearchTopic* topic = TopicAt(info->item.iItem);
        if (info->item.mask & LVIF_IMAGE) info->item.iImage = ImageOf(topic, info->item.iSubItem);
        // The list gets a pointer into the topic's own string, not a copy, so the topic must
        // outlive the painting.
        if ((info->item.mask & LVIF_TEXT) && info->item.iSubItem == 1 && topic)
          info->item.pszText = const_cast<char*>(topic->m_strHeadlineCount.GetString());
        return 0;
      }
      case LVN_ITEMCHANGED: {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(hdr);
        const bool was = (change->uOldState & LVIS_SELECTED) != 0;
        const bool is = (change->uNewState & LVIS_SELECTED) != 0;
        // Other state changes, such as focus, also arrive here. The event fires just when the
        // selected bit flips: with the topic when set, with 0 when cleared.
        if (is && !was)
          FireEvent(kEvSelChange, params(VTS_INT_PTR),
                    TopicData(reinterpret_cast<CSearchTopic*>(m_list.GetItemData(change->iItem))));
        else if (was && !is)
          FireEvent(kEvSelChange, params(VTS_INT_PTR), intptr_t{0});
        return 0;
      }
      case LVN_COLUMNCLICK:
        HeaderClick(reinterpret_cast<const NMLISTVIEW*>(hdr)->iSubItem);
        return 0;
      case LVN_BEGINDRAG: {
        const auto* drag = reinterpret_cast<const NMLISTVIEW*>(hdr);
        if (const CSearchTopic* topic = TopicAt(drag->iItem)) {
          // Drags the bare search text as a copy. The row stays, and name, limits and alerts do
          // not travel with it.
          COleDataSource source;
          source.CacheText(topic->m_strSearchText);
          source.DoDragDrop(DROPEFFECT_COPY);
        }
        return 0;
      }
      case LVN_KEYDOWN:
        // The key removes the row at once, while the menu commands ask first.
        if (reinterpret_cast<const NMLVKEYDOWN*>(hdr)->wVKey == VK_DELETE && !m_disabled) RemoveCurrentSelection();
        return 0;
      case NM_CLICK:
      case NM_RCLICK: {
        if (m_disabled) return 0;
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
        // A click beside the item's text may report no row. Testing again near the left edge, at x
        // = 10 and the same height, finds the row there, so the menu acts on the row the user
        // pointed at.
        if (click->iItem < 0) {
          const int row = m_list.HitTest(CPoint(10, click->ptAction.y));
          if (row >= 0 && !(m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)) Select(row);
        }
        if (hdr->code == NM_RCLICK) ShowMenu();
        return 0;
      }
      default:
        return 0;
    }
  }
  void ShowMenu() {
    CMenu menu;
    // The popup belongs to this menu object, which therefore has to live until TrackPopupMenu
    // returns.
    if (!menu.LoadMenu(kMenuRightClick)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    const bool selected = m_list.GetNextItem(-1, LVNI_SELECTED) >= 0;
    // These three act on the selected row. The commands that create searches stay available
    // without one.
    for (UINT id : {kCmdDelete, kCmdFormat, kCmdAlertActions})
      popup->EnableMenuItem(id, MF_BYCOMMAND | (selected ? MF_ENABLED : MF_GRAYED));
    POINT at{};
    ::GetCursorPos(&at);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
  }
  // Returns true for the ids it knows even when the state forbids the action, so that WindowProc
  // does not pass them to the base class.
  bool OnItemCommand(UINT id) {
    const bool selected = m_list.m_hWnd && m_list.GetNextItem(-1, LVNI_SELECTED) >= 0;
    switch (id) {
      case kCmdSymbolSearch:
        if (!m_disabled) CreateSymbolSearch();
        return true;
      case kCmdSymbolListSearch:
        if (!m_disabled) CreateSymbolListSearch();
        return true;
      case kCmdKeywordSearch:
        if (!m_disabled) CreateKeywordSearch();
        return true;
      case kCmdDelete:
      case kCmdRemoveAsked:
        // No is the default button. The selection is read again by RemoveCurrentSelection, so what
        // goes is the row selected when the answer is given.
        if (!m_disabled && selected &&
            MessageBox(moduleString(id == kCmdDelete ? kIdsConfirmRemove : kIdsConfirmDelete), "Brevant Solvane",
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
          RemoveCurrentSelection();
        return true;
      case kCmdFormat:
        if (!m_disabled && selected) EditSelectedItem();
        return true;
      case kCmdAlertActions:
        // The control just names the row; choosing the actions is left to the host, which can get
        // the topic with GetItemData.
        if (!m_disabled && selected)
          FireEvent(kEvSetItemAlerts, params(VTS_I4), static_cast<LONG>(m_list.GetNextItem(-1, LVNI_SELECTED)));
        return true;
      default:
        return false;
    }
  }

  int m_blinkUsers = 0;
  // Starts inside the blink range, so ImageOf returns a valid frame before the first tick.
  int m_blinkFrame = kBlinkFirst;
  UINT m_blinkTimer = 0;
  CNewsDropTarget m_dropTarget;
  // The current order of each column, names first. Both are remembered while the other column is
  // the sort key.
  int m_order[2] = {0, 0};
  // Indexes m_order, so it must stay 0 or 1. New controls sort by count, lowest first.
  int m_sortColumn = 1;
  BOOL m_disabled = FALSE;
  LONG m_version = 0;
  BOOL m_modified = FALSE;
  CListCtrl m_list;
  mutable std::vector<CSearchTopic*> m_topics;
  mutable bool m_topicsRead = false;
  CImageList m_images;
};

DROPEFFECT CNewsDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) {
  return OnDragOver(wnd, data, keyState, point);
}
DROPEFFECT CNewsDropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD, CPoint) {
  auto* ctl = dynamic_cast<CNewsItemsCtrl*>(wnd);
  // Refusing here shows the user the no-drop cursor. DropText checks the disabled state once more.
  if (!ctl || ctl->Disabled() || !data || !data->IsDataAvailable(CF_TEXT)) return DROPEFFECT_NONE;
  return DROPEFFECT_COPY;
}
BOOL CNewsDropTarget::OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT, CPoint) {
  auto* ctl = dynamic_cast<CNewsItemsCtrl*>(wnd);
  if (!ctl || !data || !data->IsDataAvailable(CF_TEXT)) return FALSE;
  return ctl->DropText(data->GetText());
}

// Hosts call by these numbers, so they must stay fixed and agree with the type library, and the
// VTS_ lists must match the parameters of the methods. "Serialize" goes to SerializeArchive, which
// turns the number into an archive pointer and ignores zero.
BEGIN_DISPATCH_MAP(CNewsItemsCtrl, COleControl)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "RemoveCurrentSelection", 1, RemoveCurrentSelection, VT_BOOL, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "AddNewsItem", 2, AddNewsItem, VT_I4,
                   VTS_BSTR VTS_BSTR VTS_I4 VTS_I4 VTS_I4 VTS_BOOL VTS_BOOL VTS_BOOL VTS_PI4 VTS_I4 VTS_I2 VTS_BOOL
                       VTS_BOOL VTS_BOOL)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "EditSelectedItem", 3, EditSelectedItem, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "CreateSymbolSearch", 4, CreateSymbolSearch, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "CreateKeywordSearch", 5, CreateKeywordSearch, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "CreateSymbolListSearch", 6, CreateSymbolListSearch, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "SetHeadlineCount", 7, SetHeadlineCount, VT_EMPTY, VTS_INT_PTR)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "Serialize", 8, SerializeArchive, VT_EMPTY, VTS_INT_PTR)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "ResetContent", 9, ResetContent, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "GetCurrentSel", 10, GetCurrentSel, VT_I4, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "GetItemData", 11, GetItemData, VT_INT_PTR, VTS_I4)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "FindNewsItemIndex", 12, FindNewsItemIndex, VT_I4, VTS_BSTR VTS_BOOL VTS_I4)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "IsModified", 13, IsModified, VT_BOOL, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "SetModified", 14, SetModified, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "EODProcessingStarted", 15, EODProcessingStarted, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "EODProcessingFinished", 16, EODProcessingFinished, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "ConnectedToServer", 17, EODProcessingFinished, VT_EMPTY, VTS_NONE)
  DISP_FUNCTION_ID(CNewsItemsCtrl, "DisconnectedFromServer", 18, DisconnectedFromServer, VT_EMPTY, VTS_NONE)
END_DISPATCH_MAP()

IMPLEMENT_OLECREATE_EX(CNewsItemsCtrl, kNewsItemsProgId, 0x066F5414, 0x838D, 0x426E, 0x84, 0xBF, 0x97, 0x52, 0x46,
                       0x9E, 0xE1, 0xED)

BOOL CNewsItemsCtrl::CNewsItemsCtrlFactory::UpdateRegistry(BOOL bRegister) {
  // Called for both directions by the module's registration, which treats a false result as
  // failure.
  if (!bRegister) return AfxOleUnregisterClass(guid, kNewsItemsProgId);
  return AfxOleRegisterControlClass(moduleHandle(), guid, kNewsItemsProgId, kIdsNewsItemsType, 1,
                                    afxRegInsertable | afxRegApartmentThreading, kControlMiscStatus, kTypeLib, 1, 0);
}

}  // namespace
}  // namespace newsctl
