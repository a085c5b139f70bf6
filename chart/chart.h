#pragma once
// Chart: the object that fills a chart window. One chart calendar over one
// or more securities (the first is the primary security), a stack of panes,
// a date axis, a title strip, a horizontal scroll bar with a bar of three
// zoom buttons beside it, a filler block in the corner, and the view (the
// dates in view, the bars shown, the cursor date, the scroll position).
//
// Construction (the frame constructor): the defaults, the start-up record's
// securities and calendar, the first view (resetView), the children, and
// the panes of the chart kind: kinds 0, 1 and 4 a price pane (1 as
// candlesticks), 0 with a volume pane of a quarter of the height under it;
// kinds 6 to 9 the high, low, open or close as a line, 11 to 14 the close
// as a histogram. The date axis, the title strip and the point-and-figure
// pane (kind 16) are built by their own classes; until those exist the
// chart takes the path of a child that could not be made (a null child that
// later code skips) and draws nothing it does not have.
//
// The calendar (periodsBetween, subPeriods, addPeriods): a chart with a
// primary security asks that security, with the arguments as given;
// otherwise a period of 0 stands for the chart's period, 'I' has no
// calendar (0 bars, no moves), and every other period is the Date's own
// unit arithmetic.
//
// Selection: one plot or one graph window (or nothing). Selecting shows
// the new item's marks after removing the old one's, and may tell the open
// plot dialogs first. Drawing studies take their security from the
// selected price or point-and-figure plot, or the only security; otherwise
// the user is told (string 451) and the command is abandoned.
//
// Panes and Undo: a chart is a stack of panes (Graph) whose frame heights
// are fractions of the pane area that sum to 1. A new pane of fraction f
// takes f from every pane in proportion (each keeps (1 - f) of its own); a
// deleted pane's height is shared equally by the panes left, and Undo takes
// the same share back and puts the pane where it was. Delete keeps what it
// deleted in the undo list, one group at a time: the next Delete discards
// the previous group; each entry carries its group's size, so one Undo
// brings back every item of the last group. Panes are laid out top to
// bottom by their fractions below the title strip.
//
// Ownership: the chart owns its start-up record, its children and its undo
// list, and releases each of its securities to the application's security
// loader once when it is destroyed. The chart window unregisters itself
// from the securities before the chart goes.
#include <cstdint>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "chart/chartwindow.h"
#include "chart/daterange.h"
#include "platform/vcl/vstring.h"
#include "rt/rtserver.h"
#include "rt/rtsesssecurity.h"

class BatchSettings;
class BitmapButton;
class CHolidaysInfo;
class CSessionInfo;
class FillerBlock;
class Graph;
class GraphWindow;
class Plot;
class Price;
class PointFigurePlot;
class Security;
class SecurityList;
class SecurityLoader;
class ToolBar;
class VScrollBar;

VCL_SLOT(Chart);

class Chart : public ChartWindow, public RTSessSecurity, public RTServer_Event {
  VCL_CLASS(Chart)

 public:
  // Command ids of the zoom buttons.
  static constexpr unsigned kZoomInCommand = 49423;
  static constexpr unsigned kZoomOutCommand = 49422;
  static constexpr unsigned kCenterCommand = 261;

  // For the class registry: defaults, no children.
  Chart();
  // A whole chart in a frame of fractions of the parent (the chart window's
  // view part). Takes the start-up record over.
  Chart(float x, float y, float w, float h, VView* parent, DateRange* startup, int16_t historyRangeMode,
        int32_t historyFromDay, int32_t historyToDay, BatchSettings* batch);
  ~Chart() override;
  bool free() override;

  // The chart's record (version 5) with its panes (chart/chart_record.cpp).
  // Reading recomputes the calendar from the securities loaded, puts the
  // panes after the fixed children in file order and the cursor on the
  // last real bar; a pane that does not read ends the read (the archive
  // then says why).
  void putTo(VArchiver& archive) override;
  void getFrom(VArchiver& archive) override;
  // The version a read met (0 before any).
  int32_t recordVersion = 0;

  bool resized(int width, int height) override;
  // The frame round the pane area; the children paint the rest.
  bool paint() override;
  // A close request to the chart itself takes the view's default: the chart
  // goes with its window (the windows inside it ignore the request).
  bool close() override { return false; }
  // Paints now even while painting is off (the base skips such charts).
  void updateNow() override;
  // Passed to every pane (exactly a Graph); the last pane's answer, 0
  // without panes.
  int16_t setPlotsSelected(int16_t on, int arg) override;
  // The page extent of print and copy drawing, at (0, 0).
  int16_t getDrawRect(int* x, int* y, int* w, int* h) override;
  // The chart's own selection marks and its panes' plots' go. 1.
  int16_t clearWindowSelection();
  // A plot's selection frame is always drawn on a chart, in the face of
  // the chart's labels.
  int16_t getFrameOption() const { return 1; }
  VString* getLabelFace() { return &labelFace; }
  // Print and copy drawing need nothing of the port beforehand. 1.
  int16_t preparePort(VPort*, int32_t) { return 1; }

  // ----- Construction steps
  void createControls();
  void initDefaults();
  void startUp(DateRange* record);
  void initFromStartup(DateRange* record);
  void createTitleLabel(Security* security);
  void setLoadingIndicator(bool on);
  // The first view; false when the calendar has no last date on the
  // intraday path (the view is then left as it was).
  bool resetView(Security* security);
  // The price plot of a new chart as its top pane (pricePlot); false
  // without a security.
  bool addPricePlot(Security* security);
  // A new pane for the plot (Chart::addGraph); false, the plot freed, when
  // the pane refused it.
  bool addPlotPane(Plot* plot, int16_t atBottom, int16_t decimals, float height);
  // The calendar's extent over the securities with records, and the blank
  // bars after it.
  void computeCalendar();

  // ----- Calendar
  int32_t periodsBetween(const Date& a, const Date& b, PeriodCode period, TimeZoneCode zone = ZONE_OWN);
  void subPeriods(Date& d, int32_t n, PeriodCode period, TimeZoneCode zone = ZONE_OWN);
  void addPeriods(Date& d, int32_t n, PeriodCode period, TimeZoneCode zone = ZONE_OWN);

  // ----- Scrolling and zooming (chart_navigation.cpp)
  // The scroll bar's range, steps and position from the view; false
  // without a scroll bar.
  bool updateScrollBar();
  // Position 0 of a range of 1, no steps.
  void resetScrollBar();
  // Moves the view to the scroll position: the panes and the date axis
  // shift their pixels and paint only the uncovered strip; a jump of half a
  // page or more refits the panes' vertical ranges.
  void scrollTo(int32_t position);
  // The scroll bar's change report.
  void scrollBarMoved(VScrollBar* bar);
  // 30 % fewer or more bars, anchored by the scroll ratio (at the newest
  // data the last date stays); at least 10 bars. Each saves the view for
  // viewPrevious first.
  bool zoomIn();
  bool zoomOut();
  bool showAllDates();
  bool viewAll(int32_t);
  // Swaps the view with the saved one: twice returns to the start.
  bool viewPrevious();
  // Every pane refits its vertical range from its plots in view.
  bool refreshPanes();
  bool zoomPanesVertically(float a, float b);
  bool zoomPanesVerticallyExcept(float top, float bottom, Graph* except);
  // While held, new bars keep the blank periods at the right once the
  // last hold ends. Holds nest.
  bool beginScrollHold();
  bool endScrollHold();
  bool isScrollHeld() const { return scrollHoldCount > 0; }
  // The chart window's blank bars minus the periods from the last shown
  // date to the calendar end: 0 or more when the last real bar is in view.
  int32_t freeRightMargin();
  // Saves the view for viewPrevious.
  void saveView();
  // Every pane and the date axis get the view; the cursor date is clamped
  // into it and the title shows the dates.
  void passView();
  // Box zoom: the dates of a box (with dates-only the panes refit, else
  // they zoom to the two values), or the dates and the same fractions of
  // every pane's range; 0 for a box under 5 periods.
  int16_t zoomToDates(Date* from, float* top, Date* to, float* bottom, int16_t datesOnly);
  int16_t zoomToBox(Date* from, float* top, Date* to, float* bottom, int32_t pane);
  // The cursor date one or ten periods back or on; the view scrolls when
  // the cursor leaves it (refused under a scroll lock).
  int16_t stepBack() { return scrollBack(-1); }
  int16_t pageBack() { return scrollBack(-10); }
  int16_t stepForward() { return scrollForward(1); }
  int16_t pageForward() { return scrollForward(10); }
  int16_t scrollBack(int32_t k);
  int16_t scrollForward(int32_t k);
  // One lock less (the scroll bar is enabled again at 0); the old count.
  int32_t unlockScroll();
  // Bars in view beyond the calendar and the blank bars.
  int32_t getExtraBars();

  // ----- Mode word and drawing tools (chart_modes.cpp). Bits: 0x1 block
  // zoom, 0x2 cross hairs (kept across tools), 0x4 period pointer, 0x8
  // select, 0x10 text, 0x20 free-form trend line, 0x40 date zoom, 0x80
  // paste, 0x100 and 0x200 horizontal and vertical trend lines, 0x400 the
  // drawing study of drawingTool. In a drawing mode (0x720) the selection
  // is the pending study; leaving the mode frees it unless a pane or the
  // undo list holds it. Modes of 0x4D end every scroll hold, the others
  // hold the view while the user places something.
  int32_t getMode() const { return mode; }
  int32_t setMode(int32_t newMode);
  int32_t setActiveTool(int32_t tool);
  int32_t getActiveTool() const { return drawingTool; }
  // The tool's hint on the information line; the cycle-lines tool first
  // asks for the cycle length (1 up to the calendar's length, asked again
  // otherwise) and throws the user exception when cancelled.
  int16_t showToolHint(int32_t tool);
  void createPendingStudy();
  void leaveStudyMode();
  // The pane placed the study's last point: select mode, the study selected.
  void finishStudy();
  int16_t setSelectedProjection(int32_t command);
  // Edit > Delete All Studies/Trendlines of the selected pane, as one undo
  // group, after the user confirms.
  int16_t deleteAllStudies();
  // Text labels' cut and copy through the clipboard; with nothing
  // selected copy goes to the chart window's picture copy.
  int16_t cutLabel();
  int16_t copySelection();
  int16_t startPaste() {
    mode = 0x80;
    return 1;
  }

  // ----- Colours, study attributes, pane scaling (chart_colors.cpp).
  // Kinds: 0 background (a study colour equal to it becomes its
  // complement), 1 line, 2 foreground (a selected text label alone takes
  // it), 4 the study colour and the selected plot's, 5 its third colour, 6
  // and 7 transparent and opaque, 8 the grid. Colours keep 24 bits. 1.
  int16_t setColor(COLORREF colour, int32_t kind, int16_t allWindows, int16_t keepFlag);
  int16_t editColors();
  // 1 when a plot was selected (and changed too).
  int16_t setLineStyle(int32_t pattern);
  int32_t swapLineStyle(int32_t pattern);
  COLORREF getStudyColor() const { return studyColor; }
  COLORREF getStudySecondColor() const { return studyColor3; }
  int32_t getLineStyle() const { return studyLinePattern; }
  int16_t isStudyTransparent() const { return studyTransparent; }
  int16_t setStudyTransparent(int16_t on);
  int16_t setUserTextFont(int16_t on);
  char getRegressionField() const { return regressionField; }
  char setRegressionField(char field);
  float getStudyValue() const { return studyParameter; }
  int16_t setShowVerticalGrid(int16_t on);
  int16_t setShowHorizontalGrid(int16_t on);
  int16_t setShowDemarcationGrid(int16_t on);
  int16_t setSelectedScaleMode(int32_t mode);
  // The previous requested type; semi-log is refused (with a message) on a
  // pane holding a plot that cannot be drawn on it.
  int32_t setSelectedScaleType(int32_t type);
  int32_t setSelectedRangeMode(int32_t mode, float low, float high);

  // ----- Data window and analysis dialogs (chart_dialogs.cpp). The chart
  // keeps at most one open dialog of each kind: opening again brings it to
  // the front; a dialog tells the chart when it closes. Switching charts
  // hands the open dialogs and the pointer tool to the chart now active.
  ChartWindow* createDataWindow(VWindow* parent);
  ChartWindow* removeDataWindow();
  int16_t openMovAvgDialog();
  int16_t openPvDialog();
  int16_t openIndicatorDialog();
  int16_t openCustomFormulasDialog();
  int16_t openSystemTesterDialog();
  int16_t movAvgDialogClosed();
  int16_t pvDialogClosed();
  int16_t indicatorDialogClosed();
  int16_t customFormulasDialogClosed();
  int16_t systemTesterDialogClosed();
  struct EditDialogs {
    int16_t movAvgOpen = 0;
    VObject *movAvg = nullptr, *indicator = nullptr, *customFormulas = nullptr, *systemTester = nullptr;
    int16_t pvOpen = 0;
    VObject* pv = nullptr;
  };
  void handOverEditDialogs(Chart* other);
  void takeEditDialogs(const EditDialogs& record);
  void handOverPointerMode(Chart* other);
  // The open dialogs load the item (null clears them).
  void tellEditDialogs(VObject* item);

  // ----- State
  std::vector<Graph*>& getGraphs() { return graphs; }
  std::vector<GraphWindow*>& getGraphWindows() { return graphWindows; }
  const std::vector<Security*>& getSecurities() const { return securities; }
  std::vector<Security*>& getSecurities() { return securities; }
  VObject* getSelection() const { return selection; }
  const Date& getCalendarStart() const { return calendarStart; }
  const Date& getCalendarEnd() const { return calendarEnd; }
  const Date& getCursorDate() const { return cursorDate; }
  ChartWindow* getDataWindow() const { return dataWindow; }
  size_t countUndoItems() const { return undoList.size(); }
  int32_t getBarsShown() const { return barsShown; }
  int32_t getPaneAreaHeight() const { return paneAreaHeight; }
  FillerBlock* getFillerBlock() const { return fillerBlock; }
  VScrollBar* getScrollBar() const { return scrollBar; }
  ToolBar* getZoomButtonBar() const { return zoomButtonBar; }
  const std::vector<BitmapButton*>& getZoomButtons() const { return zoomButtons; }
  Security* getPrimarySecurity() const { return primarySecurity; }

  // Makes the item (a plot, a graph window or null) the selection; with
  // tellDialogs the open plot dialogs hear of it first. 1.
  int16_t setSelection(VObject* item, int16_t tellDialogs);
  // Every plot of every graph window, windows in order; the list is the
  // chart's scratch list.
  const std::vector<Plot*>& getAllPlots();
  template <class T>
  T* findPlot() {
    for (Plot* p : getAllPlots())
      if (auto* t = dynamic_cast<T*>(p)) return t;
    return nullptr;
  }
  // The first plot of the class; a moving average itself, any other its
  // graph window; null when there is none.
  template <class T>
  VObject* findPlotOrPane() {
    T* p = findPlot<T>();
    return p ? plotOrPane(p) : nullptr;
  }
  int16_t registerPane(Graph* pane, GraphWindow* graphWindow);

  // ----- Panes (see "Panes and Undo" above)
  // A new pane for the plot: position -1 appends (at the bottom with
  // atBottom, else on top), 0 and up inserts there (past the end appends);
  // height above -1.0 is its fraction, else newPaneHeight. The others give
  // up the same share of theirs. The pane's graph window.
  GraphWindow* addGraph(Plot* plot, int16_t atBottom, int16_t decimals, int32_t position, float height);
  int16_t addGraphEntry(Graph* pane);
  int16_t addGraphWindowEntry(GraphWindow* window);
  // The data windows hear of plots coming and going (when they exist).
  int16_t plotAdded(Plot* plot);
  int16_t plotRemoved(Plot* plot);
  // Edit > Delete of the selection; false when nothing was deleted.
  int16_t deleteSelection();
  // Deletes several plots as one undo group; false when there were none.
  int16_t deletePlots(const std::vector<Plot*>& plots);
  // Edit > Undo of the last group; false with nothing to undo.
  int16_t undo();
  // A pane the user resized: its new fraction, the difference given to the
  // pane above (topMoved) or below. 1.
  int16_t paneResized(Graph* pane, int32_t width, int32_t height, int16_t topMoved);
  // The vertical-axis width on screen and on an output port (the axes
  // measure it when they are built; 0 until then).
  int32_t getAxisWidth() const { return axisLabelWidth; }
  int32_t axisWidthFor(VPort& port);
  // The widest vertical axis over the panes, on the port; 0 without panes.
  int32_t computeAxisWidth(VPort& port) { return axisWidthFor(port); }
  int32_t getPlotHeight() const { return paneAreaHeight; }
  // The border between the pane and its neighbour above (towardsPrevious)
  // or below moves: the pane takes newHeight of the pane area (at most all
  // of it), the neighbour the difference; nothing without a neighbour. 1.
  int16_t resizePane(Graph* pane, int32_t, int32_t newHeight, int16_t towardsPrevious);
  // Maximise Window Pane: the selected pane over all others, or back. 0
  // when the selected graph window is not inside a pane.
  int16_t toggleMaximizedPane();
  bool isPaneMaximized() const { return maximizedPane != nullptr; }
  // The title label's dates from the view (or the point-and-figure start).
  int16_t refreshTitleDates();
  // The first graph window's range top over its height (1 for none).
  int16_t storeFirstPaneRatio();
  int32_t getDataWindowWidth() const { return dataWindowWidth; }
  float setDataWindowFraction(float f) {
    const float old = dataWindowFraction;
    dataWindowFraction = f;
    return old;
  }
  int16_t setDataWindowPending(int16_t on) {
    const int16_t old = dataWindowPending;
    dataWindowPending = on;
    return old;
  }
  // The title label's height on a port of py dots per inch: 12 points and
  // one pixel.
  static int32_t titleLabelHeight(int32_t py) { return (12 * py + 50) / 72 + 1; }
  // The security a new drawing study is drawn on (see the opening comment);
  // throws the framework's user exception after telling the user.
  Security* getStudySecurity();

  // ----- Title line and small services
  // The window message that shows the posted message box.
  static constexpr UINT kDeferredMessage = 0x4C9;
  // The title line of the chart's price security (else the given one, else
  // the primary): its name, then with a valid last and previous close the
  // price word, the last price, the change word and the change (and, with
  // Chart Captions off, the delayed and exchange marks); the real-time
  // marker (code 1 or 2) or " (No Data)". The title label shows it.
  void updateTitleLine(Security* security);
  // The data cursor on the last real bar of the view (before the blank
  // bars), for a chart in a window.
  void resetCursorDate();
  // A message box shown when the posted kDeferredMessage is processed
  // (never inside the drawing that reported the problem).
  void setDeferredMessage(const char* text, const char* caption);
  bool winDispatch(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The graph window of the security's price plot, the preferred one first.
  GraphWindow* findPricePane(Security* security, GraphWindow* preferred);
  // One of the modeless dialogs (not the indicator dialog) is active.
  bool isDialogActive() const;
  void closeDialogs();
  // The data window's width as the user made it; the previous width.
  int32_t setPaneResizeState(int32_t width);
  VString titleText, deferredCaption, deferredText;
  // The view moved to the end of the calendar (after a reload): intraday
  // charts show their default bar count, the others at most the calendar.
  void showLatest();
  // Format > Plot Parameters...: the selected plot's, else the
  // point-and-figure plot's parameters; nothing otherwise.
  void editPlotParameters();
  // View > Resize Window Panes: panes and the data window get sizing
  // frames (or lose them) and the chart is laid out again. 1.
  int16_t setPanesSizable(int16_t on);

  // ----- Small services
  // The line height of the largest label font from `points` up to 12 that
  // keeps its size (to within 2 points) on the measuring port, into
  // labelFontHeight; a request above 12 points stores -1. A port without a
  // resolution measures nothing.
  void fitLabelFont(int32_t points);
  // The port fitLabelFont measures on (a printer's while the chart prints);
  // null for the chart window's own.
  void setMeasurePort(VPort* p) { measurePort = p; }
  int16_t hasUserTextFont() const { return userTextFont; }
  VFont* getTextFont() const { return textFont; }
  int16_t isLayingOut() const { return layingOut; }
  // Where the chart's own background ends: the top of the scroll bar.
  int32_t getTop() const;
  void updateFiller();
  int16_t onZoomFrameToggled() { return 1; }
  // Bar positions in view before the calendar's first record (never
  // negative).
  int32_t getLeadingBlankBars();
  // The whole chart drawn into rect of port (a printer page, a picture),
  // laid out for the device: fonts from 7, 8 or 9 points by the printed
  // height, a data window at least 0.9 inch wide, the frame filled unless
  // the chart is in black and white. The securities hold their events
  // while it draws. 0 for a null rect, else 1; the printing mark stays set
  // for the job to clear.
  int16_t drawOnDevice(VPort* port, VRectangle* rect);
  // One text line on a device of py pixels per inch, and the label font's
  // first size for an output height.
  static int32_t deviceLineHeight(int32_t py);
  static int32_t deviceFontStart(int32_t height, int32_t py);
  // Lets waiting messages run, then asks the print job whether it goes on:
  // true, with printingAborted set, when the user cancelled the output.
  int16_t checkPrintCancelled();
  // Security events that the chart window passes on. Live updates of a
  // chart come with its real-time code: until then the events are counted
  // and answered 0 (not handled).
  int16_t onSecurityEvent(int32_t code, void* record);
  int32_t securityEventsSeen = 0;

  // ----- Live data (chart_live.cpp). A daily chart asks its securities at
  // once; an intraday chart first asks for the primary's session rules,
  // repairs them, applies the window's session choice, hands every security
  // one shared copy and then asks each for its history and live data.
  void openRealTime(Security* primary, bool keepSessionKnown, bool reloadFromServer);
  void OnSessChanged() override;
  void OnSessClosed() override;
  void applySessionOptions(Security* primary);
  // One security asked again under the chart's session setup.
  void reloadIntraday(Security* security);
  void OnServerConnect(int flag) override;
  void OnServerDisconnect() override;
  void OnServerReserved() override;
  void OnServerTimer() override;
  void OnRightsChanged() override;
  bool isSessionKnown() const { return (flags & 0x01) != 0; }

  // ----- Another security (chart_choose.cpp)
  // The selection dialog over the application's list (prompt: its title);
  // each security picked is loaded in the chart's period and joins the
  // window. 1 when one was taken (or left out with a message), 0 when
  // nothing was or the user cancelled.
  int16_t chooseSecurity(const char* prompt);
  // The dialog's filter on a daily-rank chart: items with records, symbol,
  // name and dates, not in the chart yet, of the primary's stored period.
  int16_t acceptsListedSecurity(SecurityList* list, int32_t i);

  // ----- Security events (chart_events.cpp)
  int16_t appendRecords(Security* security, int32_t newCount, bool revised);
  void extendForNewRecords(Security* security, int32_t newCount, bool revised);
  int16_t takeFirstData(Security* security, int32_t, DateValue lastDate, DateValue firstDate);
  // Statuses -1, -3, -5, -7 (and -8 without records) tell the user and
  // post the window a close message.
  int16_t onRequestStatus(Security* security, int32_t status);
  void completeData(Security* security);
  // The security's data request was answered (its history is whole).
  static bool isAnswered(const Security* s);
  bool allSecuritiesAnswered() const;
  Date clampToView(const Date& d, const Date& limit) const;
  void recalculatePlots(Security* security, int32_t oldPeriods, int32_t newCount, bool revised);
  // 1 when the axis width changed and the chart was laid out again.
  int16_t refitPanes(int32_t oldAxisWidth, const Date& from, int32_t n, bool answered);
  // What the axis width depends on: each pane's scale range and label form,
  // and the label font. A live trade mostly leaves all of it as it was, so
  // refitPanes measures again only when it changed.
  struct AxisWidthInputs {
    struct Scale {
      const ChartWindow* axis = nullptr;
      float low = 0.0f, high = 0.0f;
      int16_t decimals = 0;
      int32_t step = 0;
      bool operator==(const Scale&) const = default;
    };
    std::vector<Scale> scales;
    std::string face;
    int32_t points = 0, fontHeight = 0, axisWidth = 0;
    bool user = false, italic = false, printing = false;
    bool operator==(const AxisWidthInputs&) const = default;
  };
  AxisWidthInputs axisWidthInputs() const;
  AxisWidthInputs measuredAxisInputs_;
  int32_t measuredAxisWidth_ = -1;
  // The last k bars of every pane and date axis are marked for repainting;
  // the axes only when the dates changed (a revised bar keeps its date).
  void invalidateLastBars(int32_t k, bool datesChanged = true);
  void reloadPricePlots(Security* security, int32_t oldPeriods, bool shift);
  void recomputeScrollRange();
  // The zoom buttons' hints on the application's information line.
  void showHint(const char* hint);
  void clearHint();

  // ----- Members (names shared by the chart's parts)
  std::vector<Security*> securities;
  Security* primarySecurity = nullptr;
  char period = 'D';
  char basePeriod = 'D';
  int32_t barInterval = 0;
  Date calendarStart, calendarEnd;
  int32_t calendarPeriods = 0;

  int32_t barsShown = 100;
  Date firstShown, lastShown, cursorDate;
  int32_t scrollPos = 0, scrollMax = 0, scrollLineStep = 1, scrollPageStep = 50;
  float scrollRatio = 0.0f;
  Date prevFirstShown, prevLastShown, prevCursorDate;
  int32_t prevBarsShown = 0;
  float prevScrollRatio = 0.0f;
  int32_t prevScrollPos = 0, prevScrollMax = 0;
  int32_t scrollHoldCount = 0, heldRightMargin = 0;
  int32_t initialViewMode = 1, initialBarCount = 425;
  int16_t hasBatchSettings = 0;

  std::vector<Graph*> graphs;  // panes, top to bottom
  std::vector<GraphWindow*> graphWindows;
  std::vector<ChartWindow*> dataWindows;
  ChartWindow* dateAxis = nullptr;
  ChartWindow* titleLabel = nullptr;
  VScrollBar* scrollBar = nullptr;
  ToolBar* zoomButtonBar = nullptr;
  std::vector<BitmapButton*> zoomButtons;
  FillerBlock* fillerBlock = nullptr;
  Price* pricePlot = nullptr;
  std::vector<Plot*> allPlots;
  std::vector<VObject*> undoList;  // owned
  VObject* selection = nullptr;
  Graph* maximizedPane = nullptr;
  float maximizedPaneSavedHeight = -1.0f;
  ChartWindow* dataWindow = nullptr;
  VFont* textFont = nullptr;  // owned

  float titleHeight = 0.06f, captionHeight = 0.05f, dateAxisHeight = 0.05f, newPaneHeight = 0.35f;
  float layoutReserved[4] = {0.65f, 0.35f, 0.1f, 0.64f};
  int32_t paneAreaHeight = -100;
  COLORREF secondLineColor = 0;
  VString labelFace;
  int32_t labelFontHeight = -1;
  // Bars that live updates added since the view was last scrolled or
  // zoomed: the intraday labels keep their phase over them.
  int32_t labelPhase = 0;
  VPort* measurePort = nullptr;  // not owned

  DateRange* startupRecord = nullptr;  // owned
  BatchSettings* batchSettings = nullptr;
  int16_t paintingEnabled = 1;
  // Set while the chart prints or copies in black and white.
  int16_t blackWhiteOutput = 0;
  PointFigurePlot* pointFigurePlot = nullptr;
  int32_t plotIdCounter = 0;
  int16_t penGrids = 0;
  int16_t historyRangeMode = 0;
  int32_t historyFromDay = 0, historyToDay = 0;
  TimeZoneCode timeZone = ZONE_OWN, displayTimeZone = ZONE_OWN;
  float axisFactorA = 1.0f, axisFactorB = 1.0f;

  int32_t dateAxisShift = 0;
  int32_t mode = 8;
  int32_t drawingTool = 0;
  int32_t cycleLength = 30;
  Plot* pendingStudy = nullptr;  // made by createPendingStudy, until placed
  VObject* editedLabel = nullptr;
  int16_t userTextFont = 0;
  float studyParameter = 0.0f;
  char regressionField = 'C';
  COLORREF studyColor = 0x000000FF, studyColor3 = 0xFFFFFF00;
  int32_t studyLinePattern = 0;
  int16_t studyTransparent = 1;
  int32_t lastScaleType = 0;
  int16_t colorsSet = 0;
  int16_t showGrid = 1, showVerticalGrid = 1, showHorizontalGrid = 1, showDemarcationGrid = 1;
  int32_t gridStyle = 1;
  COLORREF gridColor = 0;
  int32_t scrollLockCount = 0;
  int16_t movAvgDialogOpen = 0, pvDialogOpen = 0;
  VObject *movAvgDialog = nullptr, *indicatorDialog = nullptr, *customFormulasDialog = nullptr,
          *systemTesterDialog = nullptr, *pvDialog = nullptr;
  float dataWindowFraction = 0.2f;
  int32_t dataWindowWidth = -1;
  int16_t dataWindowPending = 0;
  int16_t layingOut = 0;
  // Nothing of the chart is on the screen before its first paint: a layout
  // then leaves its windows' paints to it.
  bool paintedOnce = false;
  int16_t childrenBuilt = 0;
  float firstPaneTopRatio = -1.0f, reservedRatio = -1.0f;
  VPen framePen;
  int32_t axisLabelWidth = 0;
  int16_t monochrome = 0;
  int32_t pageWidth = 0, pageHeight = 0;
  VObject* printCancelDialog = nullptr;
  int16_t printingAborted = 0;
  uint8_t flags = 0;
  CSessionInfo* sessionInfo = nullptr;
  CHolidaysInfo* holidaysInfo = nullptr;
  uint8_t serverReloadRequested = 0;
  int16_t loading = 0;
  // While a window that was read starts its real-time data: the answers
  // refit no pane, since the recompute and the layout that follow fit all.
  int16_t refitHeld = 0;
  int32_t reservedLongs[4] = {0, 1, 0, 0};
  float reservedFloat = -1.0f;
  // Record members nothing else reads: written back as read.
  struct FileReserved {
    float floats40[2] = {0.0f, 0.0f};
    int16_t short49 = 0;
    int32_t longs55[2] = {0, 0};
    int16_t short57 = 0;
    float floats73[12] = {};
  } fileReserved;

  // Charts alive now (each counts itself in the shared point buffer).
  static int32_t liveCharts();

 private:
  // The first of the securities (the calendar's), null without one.
  const Security* calendarSecurity() const { return securities.empty() ? nullptr : securities.front(); }
  // The intraday history range of the chart's mode (unset Dates, the rules'
  // zone).
  void historyRange(Date& start, Date& end);
  void requestWithRules(Security* s, bool setRange, const Date& start, const Date& end, int16_t notify,
                        int32_t requestFlags);
  // The data service's universes and live units brought up to date.
  void updateEntitlements(bool rightsChanged);
  VObject* plotOrPane(Plot* p);
  void setPaneFrame(Graph* pane, float height);
  // The panes' places among the chart's children follow `graphs`.
  void orderPaneChildren();
  void discardUndoGroup();
  bool containsGraphWindow(const GraphWindow* w) const;
  bool isNewWindow() const;
};
