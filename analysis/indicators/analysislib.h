#pragma once
// AnalysisLib: numerical routines of the drawing studies.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"

class DataArray;

VCL_SLOT(AnalysisLib);

class AnalysisLib : public VObject {
  VCL_CLASS(AnalysisLib)

 public:
  AnalysisLib() = default;
  ~AnalysisLib() override = default;
  bool free() override;

  // The least-squares line y = a + b x through the points whose y is valid,
  // each weighted by 1 / sigma^2 when sigma is given with x's count (a
  // point with sigma 0 is left out). Returns 1 after writing *a and *b; 0,
  // writing neither, when y's count differs from x's, fewer than two points
  // take part, or they all share one x.
  static int16_t fitLine(DataArray* x, DataArray* y, DataArray* sigma, float* a, float* b);
};
