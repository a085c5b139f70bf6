/*
 * Binds an array plot to one field of a security: construction sets the security, then the title,
 * then loads the data. recalculate refills the series and refreshes the start date, the record
 * count and the title, so a renamed security shows after the next one. putTo and getFrom must keep
 * the same field order.
 */
#include "chart/securityplot.h"

#include <cctype>
#include <string>

#include "calendar/dataarray.h"
#include "platform/vcl/varchiver.h"
#include "secdb/security.h"
#include "shell/msgbox.h"

VCL_REGISTER(SecurityPlot, ArrayPlot);
VCL_REGISTER(MarkerPlot, ArrayPlot);

SecurityPlot::SecurityPlot(Security* s, char field, COLORREF c, int32_t pattern, int32_t form, int32_t width,
                           COLORREF c3)
    : ArrayPlot(nullptr, c, pattern, width, c3, form, nullptr), fieldLetter(field) {
  setSecurity(s);
  setTitle();
  recalculate(nullptr, nullptr);
}

SecurityPlot::~SecurityPlot() = default;

bool SecurityPlot::free() {
  delete this;
  return true;
}

void SecurityPlot::putTo(VArchiver& a) {
  a << kRecordVersion;
  Plot::putTo(a);
  a << lineForm;
  a << fieldLetter;
  a.putObject(&name, 0);
}

void SecurityPlot::getFrom(VArchiver& a) {
  int32_t version = 0, form = 0;
  a >> version;
  Plot::getFrom(a);
  a >> form >> fieldLetter;
  lineForm = form;
  a.getObject(&name);
  // The old values belong to the state before the read; with the pointer null, recalculate
  // allocates a new array.
  delete series;
  series = nullptr;
}

int16_t SecurityPlot::recalculate(Date*, Date*) {
  if (!security) return 0;
  if (!series) series = new DataArray;
  series->loadField(security, fieldLetter);
  startDate = series->startDate();
  recordCount = series->count();
  setTitle();
  return 1;
}

void SecurityPlot::setTitle() {
  const std::string securityName = security && security->name.gets() ? security->name.gets() : "";
  std::string t;
  if (fieldLetter == 'V' || fieldLetter == 'I') {
    t = app::idText(fieldLetter == 'V' ? kVolumeLabelId : kOpenInterestLabelId) + "(" + securityName + ")";
  } else {
    t = securityName + "(" + fieldLetter + ")";
    // tolower is undefined for negative values, so each char goes through unsigned char first.
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  name = std::string_view(t);
}

MarkerPlot::~MarkerPlot() = default;

bool MarkerPlot::free() {
  delete this;
  return true;
}
