#pragma once
// FormatString: the program's string for cleaning up typed or read text
// before it is compared, stored or used as a name.
#include <cstdint>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vstring.h"

VCL_SLOT(FormatString);

class FormatString : public VString {
  VCL_CLASS(FormatString)

 public:
  FormatString() = default;
  FormatString(const char* s) : VString(s) {}
  FormatString(const VString& s) : VString(s) {}
  FormatString(const FormatString& s) = default;
  FormatString& operator=(const FormatString& s) = default;
  using VString::operator=;
  ~FormatString() override;

  // Removes every c at the beginning, then at the end; 1 when the text got
  // shorter, else 0. Inner occurrences stay.
  int16_t trim(char c);
  // The two steps of trim, each 1 when it shortened the text.
  int16_t trimLeading(char c);
  // Never removes the first character: that is trimLeading's.
  int16_t trimTrailing(char c);
};
