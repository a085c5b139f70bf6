#include "chart/pointbuffer.h"

namespace chart {

VPointArray& pointBuffer() {
  // Never destroyed: windows drawing from static destructors may still use it.
  static VPointArray* buffer = new VPointArray(kPointBufferStart);
  return *buffer;
}

}  // namespace chart
