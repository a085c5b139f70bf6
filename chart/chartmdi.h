#pragma once
// ChartMdi: the chart window, a child of the main frame that holds one
// Chart. Opened for a start-up record (the new-chart dialog, batch
// printing, Open Chart for a security) or made empty for a chart file or a
// workspace to fill.
//
// Opening: the window registers as a client of every security of the
// record (onSecurityEvent), builds its chart, titles itself (the base title
// with the exchange name for exchanges 122, 123, 128 and 129 and a delayed
// mark), counts the periods asked for, shows itself and joins the current
// workspace (windows with batch settings stay out of workspaces).
// Closing: quit asks before closing inside a workspace when the
// application asks so (7350 for its last window, else 7349); the
// destructor unregisters from the securities it registered with (its own
// list, before the chart and its securities go), destroys the chart and
// leaves the workspace.
//
// The view-period combo box (command 32864) lives on the main frame's
// Standard bar; its table holds four recent intraday intervals, then the
// fixed periods. The frame's services (captions, tool bar, idle) are
// reached through chart::FrameServices (chart/chartframe.h), the
// workspace through the shell's hand-over.
#include <array>
#include <cstdint>
#include <string>
#include <functional>
#include <vector>

#include "calendar/date.h"
#include "chart/chart_defaults.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"
#include "platform/vclwin/vmdi.h"
#include "platform/wincore/vbrush.h"

class BatchSettings;
class BitmapButton;
class Chart;
class CMultiDocTemplate;
class Plot;
class PointFigurePlot;
class Security;
class SecurityList;
class SecurityLoader;
class PrinterExt;
class Printcancel;
class VArchiver;
class VDisplay;
class VPort;
class VRectangle;
struct DateRange;
namespace secmaint {
class FundamentalsReport;
}

VCL_SLOT(ChartMdi);

class ChartMdi : public VMdiView {
  VCL_CLASS(ChartMdi)

 public:
  static constexpr UINT kFrameResource = 101;
  static constexpr UINT kPeriodComboId = 32864;
  static constexpr int kPeriodEntries = 20;

  // One line of the period table.
  struct PeriodEntry {
    const char* text;  // null: a recent interval, labelled from it
    char period;
    int32_t barInterval;
  };

  // For chart files, templates and workspaces: no chart yet.
  ChartMdi();
  // A new chart window for the record (taken over by the chart).
  ChartMdi(VView* mainFrame, SecurityLoader* loader, DateRange* record, BatchSettings* batch, int32_t intradayDays,
           int16_t recalculateFormulas);
  ~ChartMdi() override;

  // ----- Window handlers
  bool activate(VMdiView* previous) override;
  bool deactivate(VMdiView* next) override;
  // Refreshes the commands that depend on the selection, now rather than
  // at the next idle moment.
  void selectionChanged();
  bool quit() override;
  bool resized(int width, int height) override;
  bool moved(int x, int y) override;
  bool paint() override { return true; }
  bool erased() override;
  bool givenFocus() override;
  HACCEL GetDefaultAccelerator() override;
  // The frame's own table (not owned); the chart window's command table
  // brings it with its commands.
  void useAccelerators(HACCEL table) { m_hAccelTable = table; }

  // ----- Title
  bool buildTitle(VString& out, const std::vector<Security*>& securities);
  // At most 199 characters, also the window's caption.
  void setTitleText(const char* text);
  const char* titleText() const { return description; }

  // ----- Period table and combo box
  static void createPeriodCombo();
  static void fillPeriodCombo();
  static bool rememberIntradayPeriod(int32_t barInterval);
  static const std::array<PeriodEntry, kPeriodEntries>& periodTable();
  static HWND periodCombo();
  // The label of an entry as the combo box shows it.
  static std::string periodLabel(const PeriodEntry& e);
  // Back to the shipped table (tests).
  static void resetPeriodTable();

  void showButtonHelp(BitmapButton* button);
  // The help context of a tool button's command; 0 for none.
  static uint32_t buttonHelpContext(unsigned command);
  static VPathString& uniqueChartFileName(VPathString& out, const VPathString& directory, Security* security,
                                          const char* extension);

  int16_t setChartSelected(int16_t select, int16_t on, int16_t arg);
  int16_t setPlotsSelected(int16_t on, int arg);
  // The click handler of a zoom button (zoom in, zoom out, centre).
  static VMethod zoomButtonMethod(unsigned command);

  // ----- View commands and keys (chartmdi_navigation.cpp); refused on a
  // point-and-figure chart where said, and while View All is shown.
  bool OnZoominStep();
  bool OnZoomoutStep();
  bool OnVerticallyCenterPlots();
  // View All, or back to the view before it.
  bool toggleViewAll();
  // The chart itself deselected, else its windows' selection frames off.
  bool clearSelection();
  bool OnDelete();
  bool OnUndo();
  // The analysis dialogs, refused on a point-and-figure chart. Insert >
  // Indicators opens the custom formulas dialog, or with the start-up
  // switch of the indicator dialog that one.
  bool OnMovingAverages();
  bool OnPriceVolumePlots();
  bool OnIndicators();
  bool OnSystemTesting();
  static int16_t setIndicatorDialogSwitch(int16_t on);
  int16_t keyStepBack();
  int16_t keyStepForward();
  int16_t keyPageBack();
  int16_t keyPageForward();
  // The zoom-frame mark cleared; the period pointer with a data window,
  // else Select (the cross-hair bit kept). 1.
  int16_t resetToolMode();
  // The chart picture on the system clipboard with the three copy
  // settings, at the chart's size: -1 when no format is asked for, 0 (the
  // user told) when the clipboard cannot be opened, else 1. The first
  // picture of a run shows the formats notice.
  virtual int16_t copyToClipboard(int16_t metafile, int16_t bitmap, int16_t monochrome);

  // The security clients' call: events of every security of the window.
  int16_t onSecurityEvent(int32_t code, void* record);
  // ----- The data sheet and the fundamentals report (chartmdi_sheet.cpp),
  // windows of security maintenance reached through
  // chart::SecurityWindows. View Chart Data Sheet opens the sheet, or
  // brings the open one to the front; the sheet reads the window's table
  // through the callbacks below. Display Current Fundamentals opens the
  // report of the command's security (two price plots and no selection:
  // 5556). Closing the window closes both first.
  void OnViewChartDataSheet();
  void OnUpdateChartDataSheet(CCmdUI* ui);
  // The open sheet takes the plots and records as they are now (the blank
  // bars at the right included); nothing while none is open.
  int16_t refreshDataSheet();
  // One entry per column after the date: a plot, followed by four nulls
  // for a price or point-and-figure plot (its high, low, close and open
  // interest after its open). Trend lines get none; a composite gives its
  // members.
  int16_t buildSheetColumns();
  // The sheet's callbacks: a column's title (false for none), a cell (6 a
  // date value, 3 a float, 7 nothing), an edit (always refused) and the
  // sheet's end. Titles and cells read the plots the chart holds at that
  // moment, so a plot that rebuilt its lines or left is never read.
  int16_t getSheetColumnTitle(int column, VString* title);
  int32_t getSheetCell(int row, int column, void* out);
  int16_t setSheetCell(int row, int column, void* value);
  int16_t sheetClosed(VWindow* sheet);
  void OnCurrentFundamentals();
  void OnUpdateCurrentFundamentals(CCmdUI* ui);
  int16_t onFundamentalsClosed(secmaint::FundamentalsReport* report);
  void closeSecurityWindows();
  // An open fundamentals report shows the security (before the one it
  // showed may go back to the loader).
  void followWithFundamentals(Security* security);
  VWindow* dataSheet = nullptr;                               // not owned
  std::vector<Plot*> sheetColumns;
  secmaint::FundamentalsReport* fundamentalsWindow = nullptr;  // not owned

  // ----- Securities replaced under the chart (chartmdi_securities.cpp).
  // Old by new (the same object for a reload of its stored data), then the
  // chart rebuilt and asked for live data again. 1.
  int16_t reloadSecurities(Security* old, Security* replacement);
  // The security becomes the chart's only one; the others stop calling the
  // window and go back to the loader, once each. 1.
  int16_t replaceSecurities(Security* security);
  // One more security in the window and the chart. 1.
  int16_t addSecurity(Security* security);
  // The window's securities in another bar period: day masks among
  // themselves stay, other daily-rank periods convert in memory, intraday
  // data to or from another period is loaded again from its file. 1 when
  // a security changed; 0 too for a change started inside another's reload.
  int16_t changePeriod(char period, int32_t barInterval, bool force);
  // While a reload of a period change runs.
  static bool periodChangeUnderWay();
  int16_t reloadInPeriod(Security* s, char period);
  int16_t reloadAsIntraday(Security* s, int32_t barInterval);

  // ----- Period commands (chartmdi_commands.cpp)
  // The box's choice; a refused change shows why and the box shows the
  // window's period again.
  bool OnPeriodBox();
  // View > Change View Period...: the view-period dialog.
  bool OnChangeViewPeriod();
  // View > Previous View Period: back to the period before the last change.
  bool OnPreviousViewPeriod();
  // Selects the box item of the primary security's period.
  void syncPeriodBox();
  int16_t hasCompositeSecurity() const;
  PointFigurePlot* getPointFigurePlot() const;
  // The primary's period remembered as the one to go back to.
  void setBasePeriod(char period, int32_t barInterval);
  bool changeViewPeriodEnabled() const;

  // ----- Security commands (chartmdi_commands.cpp)
  static constexpr UINT kQuickViewNext = 53325, kQuickViewPrevious = 53326, kQuickViewSelect = 53327,
                        kChangeSecurities = 5514;
  // Next, previous or a chosen security of the list in place of the
  // chart's. 1 when the security was replaced.
  int16_t OnQuickView(UINT id);
  int16_t acceptQuickViewItem(SecurityList* list, int32_t index);
  bool quickViewEnabled() const;
  // The security the security commands act on: the selected plot's, else
  // the only price plot's; with several price plots and no selection the
  // refusal is shown and refused set.
  Security* commandSecurity(UINT refusal, bool& refused);
  // The quote dialog of the window's security (or the selected plot's).
  bool OnQuickQuote();
  // The history asked again from the server after the user agreed.
  bool OnReloadFromServer();

  // ----- Services
  // View > Grid...: the grid dialog on the chart's switches and style; OK
  // applies them, repaints the chart and marks the window modified. False
  // when no grid dialog is installed (the command is not available).
  bool OnGrid();
  int16_t setModified(int16_t modified);
  int16_t isModified() const { return modifiedMark; }
  int16_t layoutChart();
  int16_t invalidateWindow(int16_t erase, int16_t children, int16_t refresh);
  COLORREF setBackgroundColor(COLORREF c);
  int16_t isResizing() const { return resizing; }
  int16_t isViewAllShown() const { return viewAllShown; }
  int16_t clearZoomFrame();
  int16_t requirePlotSelected();
  int16_t requirePaneSelected();
  int16_t requireSelection();
  int16_t refuseOnPointFigure();
  int32_t periodsBetween(const Date& a, const Date& b, PeriodCode period, TimeZoneCode zone = ZONE_OWN);
  void subPeriods(Date& d, int32_t n, PeriodCode period, TimeZoneCode zone = ZONE_OWN);
  void addPeriods(Date& d, int32_t n, PeriodCode period, TimeZoneCode zone = ZONE_OWN);
  int16_t captureLoadSettings(Security* primary);

  // Opens the alert set-up for the chart's custom-formula plot (argument
  // 1). The alert windows are not built yet: 0.
  virtual int16_t chartAlertSetup(int16_t argument);

  // ----- The command table (chartmdi_map.cpp). While the window is the
  // main frame's active child it takes the commands of the chart menu, the
  // context menus, the keys, the tool bars and the colour strip; each
  // update handler disables its commands unless the window is ready (a
  // chart that paints), except Change View Period and the alert commands.
  // A command the table does not hold goes on to the frame.
  bool ready() const;
  void OnSaveChart(UINT id);
  void OnPrintActiveChart();
  void OnCut();
  void OnCopy();
  void OnPaste();
  void OnDeleteAllStudiesTrendlines();
  void OnMaximizeWindowPane();
  void OnResizeWindowPanes();
  // Format > Chart Settings...: the chart settings dialog of the chart's
  // kind (chart::ChartSettingsRunner) over the window's settings; OK takes
  // the changed ones and rebuilds the chart.
  void OnChartSettings();
  void OnUpdateChartSettings(CCmdUI* ui);
  // Tools > System Results: the report of the chart's system test; without
  // one the user is asked whether to set one up.
  void OnSystemResults();
  void OnUpdateSystemResults(CCmdUI* ui);
  void OnColor();
  void OnPeriodView(UINT id);
  void OnIgnoredKey() {}
  void OnUpdateChartReady(CCmdUI* ui);
  void OnUpdatePrintActiveChart(CCmdUI* ui);
  void OnUpdateUndo(CCmdUI* ui);
  void OnUpdateCut(CCmdUI* ui);
  void OnUpdateCopy(CCmdUI* ui);
  void OnUpdatePaste(CCmdUI* ui);
  void OnUpdateDelete(CCmdUI* ui);
  void OnUpdateQuickView(CCmdUI* ui);
  void OnUpdateChangeViewPeriod(CCmdUI* ui);
  void OnUpdateInsertCommand(CCmdUI* ui);
  void OnUpdateSystemTesting(CCmdUI* ui);
  void OnUpdateGrid(CCmdUI* ui);

  // ----- Drawing tools and editing (chartmdi_editing.cpp)
  void OnToolMode(UINT id);
  void OnCrossHairs();
  void OnDataWindow();
  void OnInsertStudy(UINT id);
  void OnRegressionTrendline(UINT id);
  void OnTrendlineProjection(UINT id);
  void OnPlotLineStyle(UINT id);
  // The pattern of the selected plot and of new studies; with nothing
  // selected only of new studies, and nothing is marked modified. 1.
  int16_t setLineStyle(int32_t pattern);
  void OnLineTransparency(UINT id);
  void OnColorTarget(UINT id);
  void OnPaletteColor(UINT id);
  // The colour onto the colour target: the selection's main colour and new
  // studies' (paletteTarget 1), or the selected plot's gap colour (0).
  int16_t applyPaletteColor(COLORREF colour);
  void OnFontTextAnnotation();
  void OnFontChartLabels();
  void OnSelectNextPlot();
  void OnAlertActions();
  void OnAlertManager();
  int16_t runAlertActions(int16_t withCallback);
  int16_t runAlertManager(int16_t withCallback);
  void OnUpdateToolMode(CCmdUI* ui);
  void OnUpdateDataWindow(CCmdUI* ui);
  void OnUpdatePlotLineStyle(CCmdUI* ui);
  void OnUpdateLineTransparency(CCmdUI* ui);
  void OnUpdateTrendlineProjection(CCmdUI* ui);
  void OnUpdateAlerts(CCmdUI* ui);
  // The once-a-run hints of the line-style bar, shown again (tests).
  static void resetLineStyleHints();

  // ----- Scaling, style and view (chartmdi_scaling.cpp)
  void OnShareVerticalScales();
  void OnOverlayVerticalScale();
  void OnPaneScaleType(UINT id);
  void OnPaneRangeMode(UINT id);
  void OnPlotStyle(UINT id);
  void OnPlotParameters();
  void OnViewAll();
  void OnViewPrevious();
  void OnRedraw();
  void OnUpdatePlotScaling(CCmdUI* ui);
  void OnUpdatePaneScaleType(CCmdUI* ui);
  void OnUpdatePaneRangeMode(CCmdUI* ui);
  void OnUpdatePlotStyle(CCmdUI* ui);
  void OnUpdatePlotParameters(CCmdUI* ui);

  // ----- Plot description and the chart analysis expert
  // (chartmdi_describe.cpp)
  void OnPlotDescription();
  void OnChartAnalysisExpert();
  void OnUpdatePlotDescription(CCmdUI* ui);
  // The expert's report text (also what the report window shows).
  std::string chartAnalysisReport();

  // ----- Chart files (chartfile.cpp, chartfile_open.cpp). The record of
  // the window and its chart; with headerOnly only items 1-8. loadStatus: 0
  // read, 1 failed (the caller destroys the window), 2 a header newer than
  // version 13.
  void putTo(VArchiver& archive) override;
  void getFrom(VArchiver& archive) override;
  // File > Save Chart (0xC0DE) and Save Chart As... (0xC0DF). 1 when a
  // file was written.
  int16_t saveChart(UINT command);
  // Writes the window (the kind from the path); the modified mark is
  // cleared only when the file was written. False when nothing was.
  bool writeChartFile(const char* path);
  // A chart built without a window (on a view of its own, by a program
  // that makes chart files without the main frame) written as a chart
  // window holding it with that title would write it. The chart stays the
  // caller's. False when nothing was written.
  static bool writeChartFileOf(Chart* chart, const char* title, const char* path);
  // The header of a chart file: its description and, in count, its number
  // of securities; null when the file does not open or read. A stamp given
  // gets the file's size and modification time (ns) as it was opened, or
  // -1 as size when it did not open.
  const char* openChartFile(const char* path, int32_t& count, int64_t* stampSize = nullptr,
                            int64_t* stampModified = nullptr);
  bool createFrameOnLoad();
  // A window read with its frame is made at that frame's size.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void setMainFrame(VView* frame) { mainFrame = frame; }
  void setSecurityLoader(SecurityLoader* loader) { securityLoader = loader; }
  // Null changes nothing.
  void setFileName(const char* name);
  void clearFileNames();
  void getSavedFrame(const VRectangle& r);
  // Every plot computed again over the calendar, and the chart repainted.
  int16_t recomputeAll();
  // ----- Printing (chartmdi_print.cpp), through the program's chart
  // printer. printChart: the print dialog when showPrintDialog is set, then
  // the chart alone on a page with the printer's black-and-white and grid
  // switches (the chart's own put back afterwards); 1 printed or nothing to
  // print, 0 cancelled or failed. printPage is its page painter (one page).
  int16_t printChart();
  int16_t printPage(VPort* port, VRectangle* rect, int32_t page);
  // The selection and the data window's plot of the screen stay off the
  // page. 1.
  int16_t prepareForPrint();
  // Cell index of count charts on a page (count below 1 counts as 1): a
  // grid by the count, ceil(count / k) across or down by the page's
  // orientation above 12. 1.
  static int16_t getCellRect(int32_t count, int32_t index, const VRectangle& page, VRectangle* cell);
  int16_t printCell(VDisplay* device, VPort* port, int32_t index, int32_t count, VRectangle* page);
  // Several charts in one job of printer (batch printing, scans): windows
  // in order, count to a page (below 1 counts as 1) across each row, with
  // the printer's batch switches, the switches of every chart put back
  // afterwards. Whether the job goes on is asked between windows; between
  // (when set) is called after each chart drawn, with its index. 1
  // printed, 0 cancelled or failed. A window may appear more than once.
  //
  // hooks (when given) serve a run that changes a window's securities
  // between its charts: before readies chart `index` (false fails the job;
  // a page's first chart before its header); header draws what goes above
  // a page's charts and narrows the area to theirs; done follows a page's charts (its number, whether it was the
  // last). The printer then takes no hold of the securities for the whole
  // job (each chart holds its own while it draws) and logs no page lines of
  // its own, and a failed job ends its document: the pages printed stay.
  struct PageHooks {
    std::function<bool(VPort* port, VRectangle& area, int32_t page)> header;
    std::function<bool(size_t index)> before;
    std::function<void(int32_t page, bool last)> done;
    // More pages of the job follow (its caller ends the document).
    bool jobContinues = false;
  };
  static int16_t printChartsToPages(PrinterExt* printer, const std::vector<ChartMdi*>& windows, int32_t count,
                                    const char* jobName, const std::function<void(size_t)>& between = {},
                                    const PageHooks* hooks = nullptr);
  // The printing dialog of a batch run while it lasts (null: none); the
  // one before.
  Printcancel* setPrintCancelDialog(Printcancel* dialog);
  Printcancel* printCancelDialog() const { return printCancel; }
  // Whether a plot of the chart prints system-test reports.
  bool hasSystemTest() const;
  // The report pages of the chart's plots as pages of printer's job of the
  // batch kind (job flags as PrinterExt::printPages takes them): 1 printed
  // or nothing to print, 0 failed or cancelled.
  int16_t printSystemTestPages(PrinterExt* printer, int16_t jobFlags);
  PrinterExt* printer() const;
  // The chart's printing switches of those names, each answering the one
  // it replaced (0 without a chart).
  int16_t setMonochrome(int16_t value);
  int16_t setShowGrid(int16_t value);
  int16_t setPenGrids(int16_t value);
  // Every point-and-figure plot of the chart built with these values
  // (mode: 0 a number of boxes, any other a per cent of the close;
  // monthMarks: new months coloured), then recomputed. 1.
  int16_t setPointFigureParameters(int32_t reversal, int32_t mode, float boxSize, int16_t monthMarks, Date start);
  // Every point-and-figure plot back at the box size it was read with
  // (a template keeps its own), then recomputed. 1.
  int16_t restorePointFigureBoxSizes();
  // The active-chart switches of the program's chart printer (black and
  // white, grid, pen grids) taken into the chart: a window opened for a
  // scan prints as the program's settings say.
  void applyPrintSettings();
  int16_t showPrintDialog = 1;
  // ----- The clipboard picture (chartmdi_clipboard.cpp). drawMetafile
  // records the chart into the metafile context (null for none) and closes
  // it; drawBitmap answers a bitmap the caller owns.
  HMETAFILE drawMetafile(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int16_t blackAndWhite);
  HBITMAP drawBitmap(int32_t w, int32_t h, int16_t blackAndWhite);
  // Chart pictures copied in this run (the first shows the formats notice).
  static int32_t picturesCopied();
  // The chart scrolled so that the newest signal marker (styles 12 to 18)
  // of its formula plots shows under the data window's cursor; a marker
  // series that ends in missing values counts from its last real value.
  // Nothing without a marker.
  void showLatestSignal();
  // The status of the last OpenChartForSecurity (chart/chartfile.h).
  static int32_t getLastOpenStatus();

  bool hasFileName() const { return !fileName.isEmpty(); }
  Chart* getChart() const { return chart; }
  const std::vector<Security*>& registeredSecurities() const { return registered; }
  // The main frame's Chart Captions option for this window: the caption
  // bar taken away or given back, the frame recomputed in place.
  void showCaption(bool on);

  static int32_t chartCount();
  static int32_t setInitialShowState(int32_t state);
  // The shared document template, made on first use; the frame frees it.
  static CMultiDocTemplate* documentTemplate();
  static void freeDocumentTemplate();

  // ----- Members
  Chart* chart = nullptr;  // owned
  int16_t chartReady = 0;
  VView* mainFrame = nullptr;
  SecurityLoader* securityLoader = nullptr;
  DateRange* loadRequest = nullptr;  // the chart's
  BatchSettings* batchSettings = nullptr;
  char description[200] = {};
  VString descriptionString;
  char displayPeriod = 'D', securityPeriod = 'D';
  int32_t blankBars = 0;
  int32_t fileKind = -1;
  VPathString fileName, fileDirectory, templatePath;
  int32_t loadStatus = 0;
  int16_t startedMinimized = 0, resizing = 0, viewAllShown = 0, chartSelected = 0;
  int16_t zoomFrameShown = 0, lineTransparentMode = 0, paletteTarget = 1, panesSizable = 0;
  int16_t layoutEnabled = 1;
  COLORREF backgroundColor = 0;
  VBrush backgroundBrush;
  int16_t showVerticalGrid = 1, showHorizontalGrid = 1, showDemarcationGrid = 1, showGrid = 1;
  int32_t historyDays = 0, requestedPeriods = 0, intradayDays = 0;
  int16_t formulaAlerts = 0;
  PointFigurePlot* pointFigure = nullptr;  // the chart's point-and-figure plot, when it has one
  Printcancel* printCancel = nullptr;  // not owned
  std::vector<Security*> suppliedSecurities;
  // The session snapshot of captureLoadSettings.
  int16_t ownSessionSettings = 0;
  char barKind = 'C';
  int32_t sessionMode = 0, customSessionStart = 0, customSessionEnd = 0;
  std::array<int16_t, 4> sessionChosen{};
  int32_t timeZoneChoice = 0;
  int32_t securityEventsSeen = 0;
  // Chart-file members.
  int16_t headerOnly = 0, keepBatchSettings = 0;
  int32_t securityCount = 0;
  int32_t containsSystemTest = 0, containsFormulaMarkers = 0, containsStudies = 0;
  int32_t reservedLongs[2] = {0, 0};
  int16_t reservedShorts[2] = {0, 0};
  int32_t loadBarInterval = 0;
  int32_t savedFrame[4] = {0, 0, 0, 0};  // left, top, width, height

 private:
  DECLARE_MESSAGE_MAP()

 private:
  // The securities loaded by a read, not yet taken over by a chart: back
  // to the loader (each unregistered) when the read fails.
  void releaseLoadedSecurities(std::vector<Security*>& loaded);
  bool readSecurities(VArchiver& a, int32_t version, DateRange* record);
  const Security* calendarSecurity() const;
  void initMembers();
  Plot* sheetColumnPlot(int column, int& offset) const;
  // The calendar's periods, less the blank bars unless asked for.
  int32_t sheetRows(bool withBlankBars);
  void syncSheetColumns();
  std::vector<Plot*> sheetScratch;
  void updateWorkspaceModified();
  std::vector<Security*> registered;
  int16_t modifiedMark = 0;
  int16_t countedInCharts = 0;
  int32_t showState = 0;
};
