/*
 * Out-of-line helpers of the collection templates: they raise the index and position errors, hash
 * text keys, and hand a failed load's cleanup on to an element that is itself a collection of
 * objects.
 */
#include "platform/mfc/afx_coll.h"

#include <cinttypes>
#include <cstdio>

namespace zev_mfc_detail {

void badIndex(intptr_t index, intptr_t size) {
  // Two 64-bit numbers take at most 20 characters each, so the longest text is 76 characters and
  // fits.
  char text[96];
  std::snprintf(text, sizeof text, "index %" PRIdPTR " outside an array of %" PRIdPTR " elements", index, size);
  AfxThrowInvalidArgException(text);
}

void badPosition() { AfxThrowInvalidArgException("no such element (null position)"); }

UINT hashBytes(const char* s) {
  // FNV-1a; a null text hashes as the empty one, as it compares equal to it.
  UINT h = 2166136261u;
  // The unsigned cast keeps bytes above 127 from being sign-extended into the upper bits of the
  // hash.
  for (; s && *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
  return h;
}

void takeMadeIn(CArchive& ar, CObject* collection, size_t mark, int depth, std::vector<CObject*>& made) {
  if (auto* a = dynamic_cast<CObArray*>(collection))
    a->TakeMade(ar, mark, depth, made);
  else if (auto* l = dynamic_cast<CObList*>(collection))
    l->TakeMade(ar, mark, depth, made);
  else if (auto* m = dynamic_cast<CMapStringToOb*>(collection))
    m->TakeMade(ar, mark, depth, made);
  else if (auto* w = dynamic_cast<CMapWordToOb*>(collection))
    w->TakeMade(ar, mark, depth, made);
}

}  // namespace zev_mfc_detail
