/*
 * Registers EffectsBltr with the class library and has free delete it.
 */
#include "studies/drawing/effectsbltr.h"

VCL_REGISTER(EffectsBltr, VBitBltr);

EffectsBltr::~EffectsBltr() = default;

bool EffectsBltr::free() {
  delete this;
  return true;
}
