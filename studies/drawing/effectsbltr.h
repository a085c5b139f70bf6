#pragma once
// EffectsBltr: the studies' bit-block transfer class. It adds nothing to
// VBitBltr; chart files and the class registry know it by name.
#include "platform/wincore/vbitbltr.h"

VCL_SLOT(EffectsBltr);

class EffectsBltr : public VBitBltr {
  VCL_CLASS(EffectsBltr)

 public:
  EffectsBltr() = default;
  ~EffectsBltr() override;
  bool free() override;
};
