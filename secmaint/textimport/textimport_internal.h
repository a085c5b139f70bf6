#pragma once
// What the importer's sources share: the token sets of each phase.
#include "platform/vcl/vtokens.h"

namespace textimport {

enum class TokenPhase {
  FirstLook,          // line end, quote, integers, reals
  DetectPrices,       // ... and the fourteen header letters
  Fundamentals,       // line end, words, integers, reals
  PricesAfterHeader,  // line end, integers, reals
  PricesStrict,       // ... and words and quotes, for texts without a header
};
const VTokens& tokenSet(TokenPhase phase);

}  // namespace textimport
