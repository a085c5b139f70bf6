#pragma once
// IndicatorPlot: one technical indicator in a pane, a composite whose members
// are the indicator's lines (ArrayPlot, series from IndicatorLib) followed by
// its reference lines (horizontal trend lines at fixed levels).
//
// Kinds 1 to 42 (chart/indicator_kinds.h holds the table); kind 21 only
// exists while a plot is created and becomes one of 36 to 41. Kinds 2, 14,
// 15 and 27 have no computation: read from an archive they keep their
// members and compute nothing.
//
// Parameters: a 36-byte block of nine 4-byte slots P0 to P8 (32-bit signed,
// or 32-bit floats in P7 and P8, or a letter in a slot's low byte). The band
// kinds 20 and 42 lay it out as layout B: bytes 0-1 periods, 2-3 method
// letter, 4 price-field letter, 6-7 the source plot's id (-1 none), the rest
// 0. The source plot itself is a run-time reference held beside the block
// (bytes 8-11 of the block always stay 0), used only until the plot is in a
// pane; from then on, and after reading, the source is found by its id.
//
// The Commodity Selection Index (kind 41) keeps its commission in the Plot
// part's band factor (`percent`), which that kind does not use otherwise, so
// the record keeps its layout; a stored value of 0 or below (older files)
// reads as the default 25.0.
//
// Ready flag (CompositePlot::ready): 1 once the lines exist and the last
// computation succeeded. A computation that fails keeps the series the
// lines had and clears the flag; the stochastic's %K is shown even when its
// averages fail, which keep their old lines.
//
// Names and dialog titles come from the language strings 3000 + kind,
// filled once through the checked formatter (shell/checked_format.h).
//
// Record: long 1, the CompositePlot record, long ready flag, the 36 bytes,
// long kind. The version is read and not checked.
//
// What the plot needs of the studies and dialogs above the engine (the
// reference lines, the colour rotations, the parameter dialogs) comes
// through chart::IndicatorServices, which the chart dialogs install. Without
// it no reference line can be made (the set-up fails) and no dialog opens.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chart/composite.h"
#include "platform/base/scoped_hook.h"

class ArrayPlot;
class Chart;
class DataArray;
class VWindow;

namespace chart {

// The fields of the indicator dialog that a new indicator plot reads.
struct IndicatorChoice {
  int32_t listRow = -1;  // 0-based row of the 30-entry indicator list
  Chart* chart = nullptr;
  int32_t securityRow = 0;  // into Chart::getSecurities
  COLORREF color = 0xFFFFFF;
  int32_t linePattern = 0;
  int32_t lineForm = 0;  // 0 line, 1 histogram
  VWindow* parent = nullptr;  // owner of the parameter dialogs
};

// The fields of the moving-average dialog that a band plot reads.
struct BandChoice {
  int32_t bandType = 1;  // 1 standard-deviation bands, 2 percentage envelope
  int32_t periods = 20;
  char method = 'S';
  char field = 'C';
  float bandValue = 2.0f;  // deviations, or percent
  int32_t offset = 0;      // bars
  Plot* source = nullptr;
  int32_t linePattern = 0;
  bool colorChosen = false;
  COLORREF color = 0xFFFFFF;
  int32_t formSwitch = 1;  // held inverted: 1 line, 0 histogram
};

// One row of a values dialog: prompt and text (in: initial, out: accepted).
struct ValueRow {
  std::string prompt;
  std::string text;
};

// The records the kinds' own dialogs edit.
struct OscillatorRecord {  // kinds 8 and 10
  int32_t shortPeriods, longPeriods, units, method;
  int16_t accepted = 0;
  std::string title;
  Security* security = nullptr;
};
struct StochasticRecord {  // kind 9
  int32_t kPeriods, dPeriods, slowingPeriods, method;
  int16_t accepted = 0;
  std::string title;
  Security* security = nullptr;
};
struct ZigzagRecord {  // kind 32
  float amount;
  int32_t units, third;
  int16_t accepted = 0;
  std::string title;
  Security* security = nullptr;
};

class IndicatorServices {
 public:
  virtual ~IndicatorServices() = default;
  // A horizontal line at value from first to last, extended both ways.
  virtual Plot* makeReferenceLine(const Date& first, const Date& last, float value, COLORREF color,
                                  COLORREF color2) = 0;
  virtual COLORREF companionColor(COLORREF color) = 0;
  virtual COLORREF nextPlotColor(COLORREF color) = 0;
  virtual int32_t nextLineStyle(int32_t style) = 0;
  // Check of a values dialog: 0 accepts (and stores), else the id of the
  // message shown while the dialog stays open.
  using Check = std::function<uint32_t(const std::vector<std::string>& texts)>;
  // Asks for the rows; 1 when confirmed (rows then hold the texts). The
  // refusals are captioned with messageCaption.
  virtual int16_t askValues(VWindow* parent, const std::string& title, std::vector<ValueRow>& rows,
                            const std::string& messageCaption, const Check& check) = 0;
  virtual int16_t askOscillator(VWindow* parent, OscillatorRecord& record) = 0;
  virtual int16_t askStochastic(VWindow* parent, StochasticRecord& record) = 0;
  virtual int16_t askZigzag(VWindow* parent, ZigzagRecord& record) = 0;
  // The directional-movement choice: 36 to 41, 0 when nothing was chosen.
  virtual int32_t chooseDirectional(VWindow* parent) = 0;
};

IndicatorServices* setIndicatorServices(IndicatorServices* services);
IndicatorServices* indicatorServices();
using ScopedIndicatorServices = platform::ScopedHook<&setIndicatorServices, IndicatorServices*>;

}  // namespace chart

VCL_SLOT(IndicatorPlot);

class IndicatorPlot : public CompositePlot {
  VCL_CLASS(IndicatorPlot)

 public:
  static constexpr int32_t kRecordVersion = 1;
  static constexpr int kSlots = 9;
  static constexpr float kDefaultCommission = 25.0f;

  IndicatorPlot();
  explicit IndicatorPlot(const chart::IndicatorChoice& dialog);
  explicit IndicatorPlot(const chart::BandChoice& dialog);
  ~IndicatorPlot() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;
  bool isValid() const override { return ready != 0; }
  int16_t recalculate(Date* from, Date* to) override;
  int16_t editParameters() override;
  int16_t hasParameters() override;
  int32_t getDescriptionId() override { return getHelpId(); }
  int32_t getHelpId() const;

  // Runs the kind's computation into the lines; the dates bound the
  // records changed since the last one (both null: everything). Nonzero
  // when the lines were computed.
  int16_t computeKind(Date* from, Date* to);

  // ----- Parameters
  int32_t slot(int i) const;
  void setSlot(int i, int32_t v);
  float slotFloat(int i) const;
  void setSlotFloat(int i, float v);
  char slotLetter(int i) const { return char(slot(i) & 0xFF); }
  const std::array<uint8_t, 36>& block() const { return params; }
  // Layout B.
  int16_t bandPeriods() const;
  char bandMethod() const;
  char bandField() const;
  int16_t sourceId() const;
  void setBand(int16_t periods, char method, char field, int16_t sourceId);
  float commission() const { return commission_; }
  void setCommission(float c);
  int32_t kind() const { return indicatorKind; }
  Plot* sourceReference() const { return sourcePlot; }

  // The default slots of a kind (the creating dialog's values).
  void setDefaults(int32_t kind);
  // 100 P7 / (sqrt(P8) (commission + 150)).
  float csiFactor() const;

  // ----- Dialogs and names
  // The title of the kind's parameter dialogs, for text the security's
  // name (or the given text without a security).
  std::string parameterTitle(int32_t kind, const std::string& text) const;
  int16_t askPeriods(VWindow* parent, int32_t kind);
  // The kind's own dialog: 1 when confirmed (the slots then hold the new
  // values). A kind without one answers 0.
  int16_t runKindDialog(VWindow* parent);
  // The set-up without its dialog: the kind's lines and reference lines
  // (kinds 11, 18 and 30 also set their fixed slots); the ready flag.
  int16_t buildLines();
  // The name from string 3000 + kind with the security's name alone.
  void nameFromKind();

  // The line form of new lines.
  int32_t lineForm = 0;
  int32_t indicatorKind = 0;  // 1 to 42

 private:
  friend struct IndicatorPlotAccess;
  void clearBlock() { params.fill(0); }
  // Creating the lines from the indicator dialog: asks the parameters,
  // makes the lines and reference lines; the ready flag.
  int16_t setUp(VWindow* parent);
  ArrayPlot* newLine(COLORREF color, int32_t pattern) const;
  bool addLines(int n, const char* const* names);
  bool addReferenceLines(std::initializer_list<float> values, COLORREF base);
  int16_t computeLines();
  int16_t computeStochastic();
  int16_t computeBands(Date* from, Date* to);
  // The bands' update over the changed span, computed on the records the
  // changed values' windows read and written into the lines in place; -1
  // when the lines cannot be updated so (the full computation then runs).
  int16_t updateBands(Date* from, Date* to, char letter, Plot* source);
  void nameBands(Plot* source);
  template <class Compare>
  Date earliestChange(ArrayPlot* const* lines, uint32_t n, Date from, Date to, char letter, Compare compare);
  int16_t bandDialog();
  void nameWith(const std::string& text);
  std::string nameFormat() const;
  // Hands the series to line i; frees what it held before.
  void giveLine(uint32_t i, DataArray* series);
  ArrayPlot* line(uint32_t i) const;
  void invalidateLiveBar();
  Plot* findSource();
  int32_t valuesInSource(Plot* source) const;

  std::array<uint8_t, 36> params{};
  float commission_ = 0.0f;
  Plot* sourcePlot = nullptr;  // layout B's run-time reference; not owned

  // What a band's lines were last computed from: an update over the
  // changed span needs the same inputs and the lines as they were left.
  struct BandInputs {
    bool valid = false;
    int32_t kind = 0;
    int16_t periods = 0;
    char method = 0, field = 0, letter = 0;
    float factor = 0.0f;
    int32_t displacement = 0;
    const Security* security = nullptr;
    Date start;
    int32_t count = 0;
    const DataArray* lines[3] = {nullptr, nullptr, nullptr};
  };
  BandInputs bandInputs_;
};
