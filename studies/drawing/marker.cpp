/*
 * Keeps one anchor point of a drawing study and moves it to and from an archive, with kind()
 * choosing between a date with a value and a pair of numbers. getFrom must take the fields in the
 * order putTo writes them.
 */
#include "studies/drawing/marker.h"

#include "platform/vcl/varchiver.h"

VCL_REGISTER(Marker, VObject);

Marker::~Marker() = default;

bool Marker::free() {
  delete this;
  return true;
}

bool Marker::set(const Date& d, float v) {
  date = d;
  value = v;
  return true;
}

int Marker::compare(const VObject* other) const {
  // Null or an object that is no MarkerPoint answers -1, like a kind other than 0 and 1.
  const auto* o = dynamic_cast<const MarkerPoint*>(other);
  if (!o) return -1;
  switch (kind()) {
    case 0: return date > o->date ? 1 : -1;
    case 1: return x > o->x ? 1 : -1;
    default: return -1;
  }
}

void Marker::putTo(VArchiver& a) {
  a << kRecordVersion << flags;
  if (kind() == 1) {
    a << x << y;
  } else {
    a.putObject(&date);
    a << double(value);
  }
  if (hasColour) a << uint32_t(colour);
  if (hasSecondColour) a << uint32_t(secondColour);
}

void Marker::getFrom(VArchiver& a) {
  int32_t version = 0;
  a >> version >> flags;
  if (kind() == 1) {
    a >> x >> y;
  } else {
    a.getObject(&date);
    double v = 0.0;
    a >> v;
    value = float(v);
  }
  uint32_t c = 0;
  if (hasColour) a >> c, colour = c;
  if (hasSecondColour) a >> c, secondColour = c;
}
