#pragma once
// MovAvg: the chart plot of one moving average (simple 'S', weighted 'W' or
// exponential 'E') over a number of bars of a price field of the security,
// or of the values of another plot of the pane (an indicator line, another
// average) that it follows by plot id. The average may be scaled by
// 1 + percent (an envelope line) and shifted `displacement` bars later.
// It draws as a line (spareValue 1) or as bars from the zero line (0).
//
// The average here differs from DataArray::movingAverage in one rule: a
// window (for 'E' the record) that holds a missing or invalid value gives
// NO_RESULT_VALUE, the running average carried over, instead of reading it
// as 0 (an indicator line holds NO_RESULT_VALUE where an input is missing,
// and the average would dip towards 0 there).
//
// A computation that cannot find its source plot reports it once (captions
// 584, texts 585, 586) until a computation succeeds again, and keeps the
// old series; meanwhile the plot draws nothing.
//
// The line skips only the two sentinel values: a value of 0 is drawn.
//
// Record: long 2, the Plot record (percent and displacement in it), long
// line flag, long periods, long method, char field letter, char method
// letter, char field code, (version 1: the label as an object), long
// source id.
#include <cstdint>

#include "chart/plot.h"

class VWindow;

VCL_SLOT(MovAvg);

class MovAvg : public AveragePlot {
  VCL_CLASS(MovAvg)

 public:
  static constexpr int32_t kRecordVersion = 2;
  static constexpr int32_t kHelpTopic = 53249;
  static constexpr uint32_t kIdsLabel = 422;
  static constexpr uint32_t kIdsCaption = 584;
  static constexpr uint32_t kIdsSourceMissing = 585;
  static constexpr uint32_t kIdsSourceKind = 586;
  static constexpr uint32_t kIdsParamTitle = 1026;
  static constexpr uint32_t kIdsBadMethod = 1031;
  static constexpr uint32_t kIdsDigitsOnly = 3602;
  static constexpr uint32_t kIdsTooManyPeriods = 3603;
  static constexpr uint32_t kIdsNoRecords = 3604;
  static constexpr uint32_t kIdsPeriodsBelowOne = 3611;
  static constexpr uint32_t kIdsOpenInterest = 5264;

  MovAvg();
  // Builds and computes the average of the source (a composite stands for
  // its current member); without a source it has no series.
  MovAvg(Plot* source, char fieldLetter, int32_t method, int32_t periods, COLORREF color, int32_t lineStyle,
         int32_t penWidth, COLORREF secondColor, float factor, int32_t offset, int32_t lineFlag);
  ~MovAvg() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  void invalidateLastBar() override;
  int16_t recalculate(Date* from, Date* to) override;
  Plot* hitTest(int32_t x, int32_t y, int32_t mode, VPort* port, VRectangle* area, const Date& firstShown,
                int32_t barsShown, float scale) override;
  int16_t draw(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown, float scale) override;
  int16_t drawDataText(VPort* port, VRectangle* area, const Date& date, int32_t barsShown, int32_t,
                       int32_t lineHeight, COLORREF textColour) override;
  int16_t drawSelectionMarks(VPort* port, VRectangle* area, const Date& firstShown, int32_t barsShown,
                             float scale) override;
  int16_t getDataRange(float* low, float* high) override;
  int16_t getViewRange(float* low, float* high, const Date* firstShown, int32_t barsShown) override;
  int16_t editParameters() override;
  int16_t hasParameters() override { return 1; }
  int32_t getDescriptionId() override { return kHelpTopic; }

  DataArray* dataArray() const { return series; }
  DataArray* averageSeries() const override { return series; }
  int32_t averagePeriods() const override { return periods; }
  int16_t validateParameters(VString* values, int32_t context);
  void buildLabel(Plot* source);
  void noteChangedRange(DataArray* old, Date* from, Date* to);
  // The plot's average of the source values into result (see above).
  // Empty records of the source are left out and put back as missing values.
  static void average(DataArray& result, const DataArray& source, int32_t periods, char method, float factor);

  DataArray* series = nullptr;      // owned
  DataArray* sourceCopy = nullptr;  // during a computation only
  int32_t method = 'S';
  char methodLetter = 's';
  char fieldCode = 'c';
  char fieldLetter = 'C';
  int32_t periods = 10;
  int32_t sourceId = -1;

 private:
  // The source's values into sourceCopy; false (reported) when there are
  // none.
  bool copySource(Plot* source, bool report);
  void shiftDates(Plot* source);
  // The period the plot counts bars in: the chart's of the source's pane,
  // else the security's.
  char periodLetterOf(Plot* source) const;
  static void averageOfRecords(DataArray& result, const DataArray& source, int32_t periods, char method,
                               float factor);
  void report(uint32_t text);
  bool reported_ = false;
  VWindow* dialogParent_ = nullptr;
};

// A new moving average as the chart's moving-average dialog makes one.
AveragePlot* makeMovAvg(Plot* source, char field, char method, int32_t periods, COLORREF color, int32_t lineStyle,
                        int32_t penWidth, COLORREF secondColor, float shift, int32_t offset, int32_t lineFlag);
