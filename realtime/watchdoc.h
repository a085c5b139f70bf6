#pragma once
// The quote-list document: an ordered set of pages shown as the sheets of
// one grid, the current page, the grid font and the quote-list colours and
// ranking options. It follows the data server as a listener: pages are
// closed and give their units back on disconnection, check their rights
// again on connection and take new units when new rights arrive.
//
// Quote-list file ".wtc" (framework archive, docs/carchive-encoding.md):
// u32 magic 0xEBEBEBEB; u32 version 3; u16 current page index; font face;
// u16 font size; i32 bold, i32 italic; the pages as an object list
// (realtime/watchpage.h). Versions 1 to 5 are read: version 1 carries four
// colours after the index, versions 1 and 4 a ranking length after the
// font size (both read and replaced by the program's settings); bold and
// italic from version 3 on.
#include <array>
#include <cstdint>

#include "platform/mfc/afx_coll.h"
#include "platform/mfcwin/afx_doc.h"
#include "realtime/watchpage.h"
#include "rt/rtserver.h"

// What the document needs of its quote-list view; every call is skipped
// while no view is attached.
namespace realtime {
class CWorkSpaceManager;
}

class CWatchViewOps {
 public:
  virtual ~CWatchViewOps() = default;
  virtual void ResetGrid() = 0;
  virtual void ClearGrid() = 0;
  virtual void FormatRows(CWatchPage* page, int rows, bool fullSetUp) = 0;
  virtual void GoToFirstRow() = 0;
  virtual void SyncPageNames() = 0;
  virtual void PaintRow(CWatchObj* row) = 0;
};

class CWatchDoc : public CDocument, public RTServer_Event, public CWatchPageOwner {
  DECLARE_DYNCREATE(CWatchDoc)
 public:
  static constexpr uint32_t kMagic = 0xEBEBEBEBu;
  static constexpr int32_t kVersion = 3;
  static constexpr const char* kDocStrings =
      "\nWatch\nNew Watch\nWatch (*.wtc)\n.wtc\nZEV32.Watch\nZEV Watch File";
  // The update hints of the views.
  static constexpr LPARAM kHintRow = 0, kHintOptions = 1, kHintPage = 2;

  CWatchDoc();
  ~CWatchDoc() override;

  void Serialize(CArchive& ar) override;
  void DeleteContents() override;
  // Quote lists are never saved on closing; the question is whether the
  // window may leave its workspace.
  BOOL SaveModified() override;
  // A file that cannot be read is told and the document goes on as a new
  // one, filled by "New Quote List".
  BOOL OnOpenDocument(LPCTSTR path) override;
  // "New Quote List" fills the document; it binds the data-server client
  // and joins the current workspace (made when there is none). FALSE when
  // the dialog is cancelled or the client cannot be bound.
  BOOL OnNewDocument() override;
  void SetModifiedFlag(BOOL modified = TRUE) override;

  // The program's workspaces (null: none), handed over at start-up.
  static void SetWorkspaceManager(realtime::CWorkSpaceManager* manager) { s_workspaces = manager; }
  static constexpr const char* kLeaveWorkspaceText =
      "This window leaves its workspace when it closes. Close it anyway?";
  static constexpr const char* kLastWindowText =
      "This is the last window of its workspace, which closes with it. Close it anyway?";

  // Pages.
  int GetPageCount() const { return static_cast<int>(m_pages.GetCount()); }
  CWatchPage* GetPage(int index) const;
  CWatchPage* FindPageByTab(int tabIndex) const;
  bool HasPageOfType(int32_t type) const;
  bool FindPageByName(const char* name);
  CWatchPage* AddPage(int tabIndex, int32_t type, const char* name);
  CWatchPage* AddOptionPage(int tabIndex, const char* underlying);
  void DeletePage(int tabIndex);
  void ShowPage(int tabIndex, int force) override;
  void RefreshRankPage();
  void RequestRankedList(CWatchPage* page, char exchange);
  CWatchObj* FindRow(int32_t rowNumber) const;
  void MarkPagesForRelayout();
  // Takes the quote-list options after the Options sheet: the colours, and
  // a changed ranking length, which ranked pages fetch their lists with.
  void ApplyOptions();
  // ApplyOptions for every open quote list of the application.
  static void ApplyOptionsToOpenDocuments();
  // Tells that a page limit of the data service is reached. With
  // `rankedMade` ranked pages already made in this run, the ranked limit
  // says that only those are opened.
  static void ReportPageLimit(ServiceLimit limit, int rankedMade = 0);
  CWatchPage* GetCurrentPage() const { return m_currentPage; }
  void SetCurrentPage(CWatchPage* page) { m_currentPage = page; }
  const CObList& PageTemplates() const { return m_templates; }
  // The page that comes first in the list when none is named.
  void MakeStoredPageCurrent();

  // CWatchPageOwner.
  void OnRowChanged(CWatchPage* page, CWatchObj* row) override;
  bool IsCurrentPage(const CWatchPage* page) const override { return page && page == m_currentPage; }
  void ResetGrid() override {
    if (m_view) m_view->ResetGrid();
  }
  void PaintRow(CWatchObj* row) override {
    if (m_view) m_view->PaintRow(row);
  }
  void SetPageTitle(const char* title) override { SetTitle(title); }
  CDocument* PageDocument() const override { return const_cast<CWatchDoc*>(this); }
  std::string PageWorkspaceName() const override;

  // RTServer_Event.
  void OnServerConnect(int flag) override;
  void OnServerDisconnect() override;
  void OnRightsChanged() override;
  void OnLocalConnect() override;

  CWatchViewOps* m_view = nullptr;
  int16_t m_currentIndex = 0;
  CWatchPage* m_currentPage = nullptr;
  CObList m_pages;
  CObList m_templates;
  std::array<uint32_t, 6> m_colours{};
  CString m_fontFace;
  int32_t m_bold = 0;
  int32_t m_italic = 0;
  int16_t m_fontSize = 0;
  int32_t m_rankingLength = 0;
  int32_t m_disconnected = 0;
  int32_t m_rankingInterval = 0;

 private:
  static inline realtime::CWorkSpaceManager* s_workspaces = nullptr;
  void takeProgramSettings();
  CWatchPage* newPage(int tabIndex, int32_t type, const char* name, const char* description);
  void insertPage(CWatchPage* page, int tabIndex);
  static bool refuseOverLimit(ServiceLimit limit);
  void deletePage(CWatchPage* page);
};
