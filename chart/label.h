#pragma once
// Label: the strip of text at the top of a chart (the title label, with no
// source) and at the top of each pane (a caption label, whose source is
// the pane's graph window).
//
// The title shows "(symbol)  " and the chart's title line, the first and
// last dates in view at its ends (the text is then centred), and the
// real-time marker of the title line (a trailing code 1 or 2) as an icon.
// When the title does not fit it gives up, in order: the change word for a
// sign, the price word, the name (or "(symbol)" when it is the name), the
// first date, the last date, the symbol, the change, and at last all but
// the symbol. A security without records or still loading shows its symbol
// and " [NO DATA]". A caption lists the pane's plots in their colours, in
// lower case, never text labels or trend lines.
//
// The loading indicator blinks "Loading..." once a second while the chart
// waits for data, then shows "Finished" for one second. Asking for it
// again during that second starts blinking afresh (the indicator does not
// end at the next tick while data is still loading). The timer is stopped,
// not freed, inside its own tick.
//
// In-place editing: beginEdit puts a one-line editor over the strip; Enter
// takes its text.
//
// Archive record (version 2): the ChartWindow part, reserved1..4,
// alignment, line position, reserved5, the two dates as objects, the two
// date flags. Version 1 stores the dates as old date values.
#include <cstdint>
#include <string>

#include "chart/chartwindow.h"
#include "platform/vcl/vstring.h"
#include "platform/wincore/vpen.h"

class GraphWindow;
class Security;
class VEditLine;
class VTimer;

VCL_SLOT(Label);

class Label : public ChartWindow {
  VCL_CLASS(Label)

 public:
  static constexpr int kLiveIcon = 5293;     // real-time state 1
  static constexpr int kDelayedIcon = 5292;  // real-time state 2

  Label();  // for the class registry
  Label(float x, float y, float w, float h, VWindow* parent, Chart* chart, GraphWindow* source, COLORREF lineColour,
        COLORREF backgroundColour, COLORREF foregroundColour, const char* text, const char* faceName,
        int32_t alignment, int32_t linePosition, int16_t reserved1, int32_t reserved5, ChartMdi* frame);
  ~Label() override;

  bool free() override;
  bool paint() override;
  bool resized(int, int) override { return true; }
  bool enterHit() override;
  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;

  int16_t isTitle() const { return source == nullptr ? 1 : 0; }
  int16_t setSource(GraphWindow* s) {
    source = s;
    return 1;
  }
  GraphWindow* getSource() const { return source; }
  int16_t setText(const VString& s);
  const char* getText() const { return text ? text->gets() : ""; }
  int16_t setFirstDate(Date d);
  int16_t setLastDate(Date d);
  int16_t setLoading(int16_t on);
  void onBlinkTimer(VTimer*);
  int16_t drawContents(VPort& port, VRectangle& area);
  // After the title's text and dates were set: repaints only the parts of
  // the strip that differ from what it shows (a live trade changes the
  // price and little else), or the whole strip when `wholly`, when what it
  // shows is not known, or while something is drawn over it.
  void redrawChanges(bool wholly);
  // Whether something other than such parts waits to be painted (asked
  // before setting the text and dates, which mark the whole strip).
  bool waitsForOtherPaint() const;
  int16_t beginEdit();
  VEditLine* getEditor() const { return editor; }
  VTimer* getBlinkTimer() const { return blinkTimer; }
  // What the last drawing wrote as the title (after shortening) and where.
  const std::string& shownTitle() const { return lastTitle; }
  int32_t shownTitleX() const { return lastTitleX; }
  int16_t firstDateGivenUp() const { return lastFirstGivenUp; }
  int16_t lastDateGivenUp() const { return lastLastGivenUp; }
  int32_t shownIcon() const { return lastIcon; }

  // ----- Members
  VEditLine* editor = nullptr;
  GraphWindow* source = nullptr;
  int16_t reserved1 = 0, reserved2 = 0, reserved3 = -1;
  int32_t reserved4 = 0;
  int32_t alignment = 0;
  int32_t linePosition = 2;
  VPen linePen;
  VString* text = nullptr;  // owned
  int32_t reserved5 = 10;
  Date firstShown = Date(DateValue(0)), lastShown = Date(DateValue(0));
  int16_t showFirstDate = 0, showLastDate = 0;
  VTimer* blinkTimer = nullptr;  // owned
  int16_t blinkOn = 0, finishing = 0;

 private:
  void init(float x, float y, float w, float h, Chart* chart, COLORREF lineColour, COLORREF backgroundColour,
            COLORREF foregroundColour, const char* text, const char* faceName, int32_t alignment,
            int32_t linePosition, int16_t reserved1, int32_t reserved5, ChartMdi* frame);
  int16_t drawProgress(VPort& port, VRectangle& area);
  void drawLine(VPort& port, const VRectangle& area);
  Security* primarySecurity() const;
  std::string lastTitle;
  int32_t lastTitleX = 0;
  int16_t lastFirstGivenUp = 0, lastLastGivenUp = 0;
  int32_t lastIcon = 0;

  // A title's parts as one drawing lays them out, with what else decides
  // its pixels.
  struct Layout {
    int32_t w = 0, h = 0, alignment = 0, linePosition = 0;
    COLORREF line = 0, fore = 0, back = 0;
    std::string title, first, last;
    int32_t titleX = 0, titleW = 0, firstX = 0, firstW = 0, lastX = 0, lastW = 0, icon = 0, iconX = 0;
    bool sameFrame(const Layout& o) const {
      return w == o.w && h == o.h && alignment == o.alignment && linePosition == o.linePosition && line == o.line &&
             fore == o.fore && back == o.back;
    }
    bool operator==(const Layout&) const = default;
  };
  // What a title's fitting worked out, with what it was worked out from: a
  // paint right after the measuring pass of redrawChanges draws from it
  // instead of fitting the same text again.
  struct TitleFit {
    struct Inputs {
      std::string text, symbol, name, face;
      const Security* security = nullptr;
      int32_t x = 0, y = 0, w = 0, h = 0, lh = 0, points = 0, alignment = 0;
      DateValue first = 0, last = 0;
      int16_t firstSequence = 0, showFirst = 0, showLast = 0;
      char period = 0;
      int32_t zone = 0;
      bool hasData = false, painting = false, captions = false;
      bool operator==(const Inputs&) const = default;
    } in;
    std::string title, firstText, lastText;
    int32_t th = 0, g = 0, start = 0, freeWidth = 0, tw = 0, icon = 0, firstW = 0, lastW = 0;
    bool firstGivenUp = false, lastGivenUp = false;
  };
  enum class Pass { Output, Paint, Measure };
  TitleFit fit_;
  bool fitKept_ = false;
  bool overdrawn() const;
  Pass pass_ = Pass::Output;
  Layout laid_;   // what the current pass lays out
  Layout shown_;  // what the strip on screen shows
  bool shownKnown_ = false, partsPending_ = false;
  RECT pendingParts_{0, 0, 0, 0};
};
