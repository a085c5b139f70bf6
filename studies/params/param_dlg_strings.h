#pragma once
// ParamDlgStrings: the block through which a caller describes the general
// parameter dialog (ParamDlg, studies/dialogs/) and reads its outcome: the
// title, the header, eight prompts (an empty prompt hides its row), the two
// button captions, eight values (in: the initial texts; out: the accepted
// ones), the help context (0 hides Help), the accepted flag and a context
// handed to the caller's validator. Pure data, so that the formula plots can
// fill it without a display.
#include <array>
#include <cstdint>

#include "platform/vcl/vstring.h"

struct ParamDlgStrings {
  static constexpr int kRows = 8;

  // The twenty strings empty; helpContext, accepted and context are the
  // caller's to set.
  ParamDlgStrings() = default;

  VString title;
  VString header;
  std::array<VString, kRows> prompts;
  VString okText;
  VString cancelText;
  std::array<VString, kRows> values;
  uint32_t helpContext = 0;
  int16_t accepted = 0;
  int32_t context = 0;
};
