#pragma once
// SheetMdiDoc: the data sheet window, a child of the main frame that shows
// the stored records of one security as a DataSheet grid (one row a record,
// columns for the date, the prices, volume, open interest and each named
// fundamental history field), edits them through the one shared cell
// editor on the main tool bar, stores them back and saves the security's
// file. It also serves as a read-only table that another object (a chart)
// feeds cell by cell.
//
// Opening (public constructors, for the maintenance dialog, the
// portfolio's price history and a chart's data sheet command):
// - security mode: SheetMdiDoc(frame, list, index, showTimes, zone) loads
//   item index of the list through the application's loader (message 1132
//   and no window when it cannot) and holds one use of it until it closes;
// - cell-source mode: SheetMdiDoc(frame, client, heading, value, further1,
//   further2, closed, rows, columns, showTimes, zone) shows the client's
//   table read-only and performs `closed` on the client when it goes.
// Either way the window joins the current workspace, and a window that
// cannot be set up frees itself: callers keep no pointer to it.
//
// Storing builds every row into a scratch security of the same identity,
// period, type and data-CD link, and moves its contents into the window's
// security only when every row was stored: the security is shared through
// the loader with charts and importers, so a store that stops half-way
// must leave it as it was.
//
// The frame above is reached through SheetFrameServices (the shared edit
// on the Standard bar, the Save button, idle passes), the workspace through
// the shell's hand-over, the current-fundamentals report through
// fundamentals.h.
#include <cstdint>

#include "platform/vcl/vstring.h"
#include "platform/vclwin/vmdi.h"
#include "platform/wincore/vbrush.h"
#include "secmaint/datasheet/datasheet.h"

class CMultiDocTemplate;
class Security;
class SecurityList;
class SheetEditLine;
class VFont;

namespace secmaint {

class FundamentalsReport;

// What the data sheet needs of the main frame, which lies above it. The
// frame hands itself over at start-up; without one the window has no tool
// bar edit and the Save button is not touched.
class SheetFrameServices {
 public:
  virtual ~SheetFrameServices() = default;
  // The Standard bar's window: the parent of the shared edit; null for none.
  virtual HWND standardBarWindow() = 0;
  // Shows the tool bar (resource) with the edit in the place of its command.
  virtual void showSheetToolBar(unsigned resource, HWND edit, unsigned command, int width, int height) = 0;
  virtual void setSaveButtonCommand(int command) = 0;
  virtual void kickIdle() = 0;
};
SheetFrameServices* setSheetFrameServices(SheetFrameServices* services);
SheetFrameServices* sheetFrameServices();

// The frame's end: the document template goes when the frame closes.
void freeDataSheetTemplate();

}  // namespace secmaint

VCL_SLOT(SheetMdiDoc);

class SheetMdiDoc : public VMdiView {
  VCL_CLASS(SheetMdiDoc)
  DECLARE_DYNCREATE(SheetMdiDoc)
  DECLARE_MESSAGE_MAP()

 public:
  static constexpr UINT kResource = 5135;
  static constexpr UINT kEditControlId = 32862;
  static constexpr int kSaveSecurityCommand = 50298;
  static constexpr int kSaveWorkspaceCommand = 49376;
  static constexpr int kQuickViewTries = 100;

  // MFC's dynamic creation and the class registry: nothing made.
  SheetMdiDoc();
  // Security mode: item index of list (the list is not owned).
  SheetMdiDoc(VWindow* frame, SecurityList* list, int32_t index, int16_t showTimes = 0, char zone = char(255));
  // Cell-source mode: heading (int column, VString* out) and value (int
  // row, int column, void* four bytes) -> kind, as DataSheet::setCellSource
  // takes them; closed (SheetMdiDoc*) is performed on the client when the
  // window is destroyed.
  SheetMdiDoc(VWindow* frame, VWindow* client, VMethod heading, VMethod value, VMethod further1, VMethod further2,
              VMethod closed, int32_t rows, int32_t columns, int16_t showTimes, char zone);
  ~SheetMdiDoc() override;

  // ----- Window handlers
  bool quit() override;
  bool givenFocus() override;
  int32_t queryHelp(VString& helpFile) override;
  bool activate(VMdiView* previous) override;
  bool deactivate(VMdiView* next) override;
  bool resized(int width, int height) override;
  bool erased() override;

  // ----- Security mode
  // 1 saved or nothing to save (read-only), 0 not saved.
  int16_t saveSecurity(int16_t ask);
  // 1 when every row was stored into the security; 0 and the security
  // untouched otherwise.
  int16_t storeIntoSecurity();
  int16_t layoutColumns(Security* security);
  // The first records that came from the data CD: they are asked about
  // before they change.
  static int32_t protectedRecordCount(const Security* security);
  // Cell-source mode: the table's size changed.
  int16_t setTableSize(int32_t rows, int32_t columns);

  // ----- Commands
  void OnSaveSecurity();
  void OnSaveAsAscii();
  void OnEditUndo();
  void OnClearCell();
  void OnDeleteRows();
  void OnDeleteColumn();
  void OnMergeSecurity();
  void OnInsertRows();
  void OnInsertColumn();
  void OnDisplayFundamentals();
  void OnQuickView(UINT command);
  void OnUpdateQuickView(CCmdUI* ui);
  void OnUpdateDisplayFundamentals(CCmdUI* ui);

  // ----- Validators of the value dialogs (VString array, context): 1 accepts.
  int16_t checkInsertCount(VString* values, int32_t place);
  int16_t checkDeleteCount(VString* values, int32_t unused);
  int16_t checkNewColumnName(VString* values, int32_t unused);
  int16_t checkDeleteColumnName(VString* values, int32_t unused);
  // The merge's row test: item index of list may be chosen.
  int16_t isMergeCandidate(SecurityList* list, int index);
  // The report's closed operation: forgets it; 1 lets it close.
  int16_t fundamentalsClosed(secmaint::FundamentalsReport* report);

  // Where inserted rows go and removed rows come from.
  enum class Place { Start, End };
  // The rows' dates as Insert Rows writes them (the grid already holds them).
  void fillInsertedRows(Place place, int32_t oldRows, int32_t count);

  // ----- State, for the commands and those who look
  DataSheet* grid = nullptr;
  Security* security = nullptr;
  SecurityList* securityList = nullptr;
  int32_t totalColumns = 0;
  int32_t fundamentalColumnCount = 0;
  int32_t firstFundamentalColumn = 0;
  VObject* client = nullptr;
  VMethod clientClosed;
  secmaint::FundamentalsReport* fundamentalsWindow = nullptr;
  int32_t dateColumn = 0;
  int32_t openColumn = -1, highColumn = -1, lowColumn = -1, closeColumn = -1, openInterestColumn = -1,
          volumeColumn = -1;
  char zone = char(255);
  int16_t showTimes = 0;
  // Whether the constructor's set-up worked (the window exists).
  bool opened() const { return opened_; }

  // Program-wide.
  static int32_t openSheetCount();
  static SheetEditLine* sharedEditor();
  static HWND sharedEditControl();
  static CMultiDocTemplate* frameTemplate();

 private:
  // The wait cursor for a scope.
  struct Wait {
    Wait();
    ~Wait();
  };
  bool createFrame();
  void showAndJoin();
  bool makeGrid();
  bool readOnly() const;
  bool editable() const { return grid && security && !readOnly(); }
  // The Yes/No/Cancel question before changes are lost: false when the
  // caller must stop (Cancel, or Yes with a failed save).
  bool settleChanges(bool dropOnNo);
  // The protected-rows question; false when the answer is No.
  bool confirmProtected(uint32_t textId);
  int16_t askValue(uint32_t title, const VString& header, uint32_t prompt, const char* initial, uint32_t help,
                   VMethod validator, int32_t context, VString& value);
  // A place dialog: Start, End, or false for Cancel.
  bool choosePlace(const char* templ, Place& place);
  void stepDate(Date& d, int32_t direction) const;
  Date startOnTradingDay() const;
  void setSecurityTitle(const char* name);
  void showSecurity(Security* replacement);
  void destroyReport();

  bool opened_ = false;
  bool counted_ = false;
};
