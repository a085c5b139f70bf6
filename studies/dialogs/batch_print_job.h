#pragma once
// What a batch print reads and writes of its scheduled event, by role. The
// event itself lives with the scheduler, above the chart dialogs; it fills
// this record before a set-up or a run and takes the values back after a
// set-up, so that neither needs the scheduler.
//
// The chart settings, the printer and the security group stay the event's:
// the record only points at them. It is also what the batch chart window
// reads of its event (BatchSettings): the shown periods and the blank bars
// of the chart settings.
#include <array>
#include <cstdint>
#include <string>

#include "calendar/date.h"
#include "chart/batchsettings.h"
#include "platform/vcl/vpathstring.h"
#include "studies/dialogs/chart_data_settings.h"
#include "studies/dialogs/pointfigure_dlg.h"

class PrinterExt;
class SecurityGroup;

namespace studies {

struct BatchPrintJob final : BatchSettings {
  // Borrowed from the event (a run needs all three).
  ChartDataSettings* chartSettings = nullptr;
  PrinterExt* printer = nullptr;
  SecurityGroup* members = nullptr;

  // The point-and-figure values of a built-in point-and-figure batch;
  // accepted is the continue word its dialog clears on Cancel.
  PointFigureValues pointFigure;
  char periodLetter = 'D';  // the period the charts are shown in
  Date rangeStart, rangeEnd;
  std::array<float, 2> rangeFactors{1.0f, 1.0f};
  int32_t styleCode = 0;     // of a built-in style: the chart kind
  std::string templateFile;  // the template's file name; empty: a built-in style
  int32_t styleIndex = -1;   // 0..4 built in, 5 + n the n-th template; -1 none
  VPathString dataDirectory, templateDirectory;
  int16_t dataFormat = 0;  // 0: the application's list's
  VPathString groupFile;   // the list's group filter, a file of the data directory

  // BatchSettings.
  int32_t initialViewMode() const override { return chartSettings ? chartSettings->eodDisplayMode : 0; }
  int32_t initialBarCount() const override { return chartSettings ? chartSettings->eodDisplayCount : 0; }
  int32_t blankBars() const override { return chartSettings ? chartSettings->eodSpacesPastLast : 1; }
  int32_t intradayBlankBars() const override { return chartSettings ? chartSettings->intradaySpacesPastLast : 1; }
  int32_t intradayBarCount(int barLengthClass) const override {
    if (!chartSettings || barLengthClass < 0 || barLengthClass > 2) return 0;
    return chartSettings->barsShown[size_t(barLengthClass)];
  }
};

}  // namespace studies
