#pragma once
// SecurityPlot: one field of a security's records (volume, open interest
// or a price field) as an array plot whose series it loads itself; the
// volume pane of a new chart holds one. The series is loaded again, whole,
// by every recalculate; without a security recalculate fails and keeps the
// series it had. A plot read from a chart file has no series until then,
// so it draws nothing.
//
// Titles: "<name>(<letter>)" in lower case for a price field, the volume
// or open-interest label followed by "(<name>)" for 'V' and 'I'.
//
// Record: long 1, the Plot record (not the array plot's), long line form,
// char field letter, the name as an object.
//
// MarkerPlot: an array plot by its own class only, which tells the buy and
// sell marks of system tests and the signals of custom formulas apart from
// ordinary lines. Its record is the array plot's.
#include "chart/arrayplot.h"

VCL_SLOT(SecurityPlot);
VCL_SLOT(MarkerPlot);

class SecurityPlot : public ArrayPlot {
  VCL_CLASS(SecurityPlot)

 public:
  static constexpr int32_t kRecordVersion = 1;
  static constexpr unsigned kVolumeLabelId = 421;
  static constexpr unsigned kOpenInterestLabelId = 432;

  SecurityPlot() = default;
  // The series is loaded at once.
  SecurityPlot(Security* security, char fieldLetter, COLORREF color, int32_t linePattern, int32_t lineForm,
               int32_t lineWidth, COLORREF color3);
  ~SecurityPlot() override;

  void getFrom(VArchiver& archive) override;
  void putTo(VArchiver& archive) override;
  bool free() override;

  int16_t recalculate(Date* from, Date* to) override;
  int16_t isAlwaysReady() override { return 1; }
  int32_t getDescriptionId() override { return fieldLetter == 'V' || fieldLetter == 'I' ? 53251 : 0; }

  void setTitle();

  char fieldLetter = 'C';  // as DataArray::loadField reads it
};

class MarkerPlot : public ArrayPlot {
  VCL_CLASS(MarkerPlot)

 public:
  MarkerPlot() = default;
  using ArrayPlot::ArrayPlot;
  ~MarkerPlot() override;
  bool free() override;
};
