#pragma once
// Paging of report texts and the stops summary that every system test
// report shares.
//
// A text is a run of lines separated by CR LF; a line ends at its CR (or a
// bare LF), at the end of the text, or after 1023 characters (the rest is
// dropped). A text ending in CR LF has no empty last line.
//
// printTextPage draws one page of a text into an area and moves the area's
// top to where it stopped: with tab positions as tabbed text (absolute x
// positions), without as word-wrapped prose. It answers 1 when a further
// page follows, 0 after the last one, and -1 when the area is shorter than
// one line while the text has lines: such a page could never hold one, and
// a painter that went on would report further pages for ever.
//
// TextLines finds the line starts once, so that a page costs only its own
// lines; getTextLine on a plain text scans from the start.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/system_test_records.h"

class VPort;
class VRectangle;
class VStream;

namespace systest {

constexpr size_t kLineBufferSize = 1024;

class TextLines {
 public:
  TextLines() = default;
  explicit TextLines(std::string_view text) { assign(text); }
  // The view must outlive the index (the text is not copied).
  void assign(std::string_view text);
  int32_t count() const { return static_cast<int32_t>(starts_.size()); }
  bool exists(int32_t n) const { return n >= 1 && n <= count(); }
  // Line n (from 1) into buffer (kLineBufferSize bytes); false when there
  // is none (buffer then empty).
  bool line(int32_t n, char* buffer) const;
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::vector<uint32_t> starts_;
};

// Line n (from 1) of a zero-terminated text into a buffer of 1024 bytes;
// 1 when the line exists.
int16_t getTextLine(const char* text, char* buffer, int32_t n);

int16_t printTextPage(VPort* port, VRectangle* area, int32_t page, const TextLines& lines, int32_t tabCount,
                      const int32_t* tabs);
int16_t printTextPage(VPort* port, VRectangle* area, int32_t page, const char* text, int32_t tabCount,
                      const int32_t* tabs);

// Appends the description of the stops that are on (string 5735, then 5736
// trailing, 5737 maximum loss, 5738 breakeven, ", " between); 0 and nothing
// when all are off.
int16_t writeStopsSummary(VStream& stream, const app::SystemStops& stops);
bool anyStopOn(const app::SystemStops& stops);

// A window font's average character width and cell height at the screen's
// resolution (null: the system font).
struct FontSize {
  int32_t averageWidth = 0, height = 0;
};
FontSize fontSizeOf(void* font);

// String ids of the report texts.
constexpr unsigned kIdsReportFace = 841;
constexpr unsigned kIdsStopsIntro = 5735;
constexpr unsigned kIdsTrailingStop = 5736;
constexpr unsigned kIdsMaxLossStop = 5737;
constexpr unsigned kIdsBreakevenStop = 5738;
constexpr unsigned kIdsContinued = 5743;
constexpr unsigned kIdsEndOfReport = 5744;
constexpr unsigned kIdsPageLabel = 5745;

}  // namespace systest
