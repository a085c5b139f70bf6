// Reads any bytes as an archive of objects named by their class, in both
// encodings: the class library's VArchiver (the first byte even) and the
// framework's CArchive (odd). Every class of the price database, the shell
// and the two libraries is known, as in the program; what is read is
// freed again the way its owner does (with what it holds).
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "platform/mfc/afx.h"
#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_coll.h"
#include "platform/mfc/afx_file.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vdictionary.h"

namespace {

void readVcl(std::string_view bytes) {
  VArchiver a;
  if (!a.openMemoryRead(std::vector<uint8_t>(bytes.begin(), bytes.end()))) return;
  for (int k = 0; k < 64 && !a.atEnd() && !a.failed(); ++k) vcl::freeRead(a.getObject());
  a.close();
}

// Objects of the framework's archive may be read twice (a reference back),
// so each is freed once.
void collect(CObject* o, std::set<CObject*>& seen) {
  if (!o || !seen.insert(o).second) return;
  if (auto* a = dynamic_cast<CObArray*>(o)) {
    for (INT_PTR i = 0; i < a->GetSize(); ++i) collect(a->GetAt(i), seen);
  } else if (auto* l = dynamic_cast<CObList*>(o)) {
    for (POSITION p = l->GetHeadPosition(); p;) collect(l->GetNext(p), seen);
  } else if (auto* m = dynamic_cast<CMapStringToOb*>(o)) {
    CString key;
    CObject* v = nullptr;
    for (POSITION p = m->GetStartPosition(); p;) {
      m->GetNextAssoc(p, key, v);
      collect(v, seen);
    }
  } else if (auto* w = dynamic_cast<CMapWordToOb*>(o)) {
    WORD key = 0;
    CObject* v = nullptr;
    for (POSITION p = w->GetStartPosition(); p;) {
      w->GetNextAssoc(p, key, v);
      collect(v, seen);
    }
  }
}

void readMfc(std::string_view bytes) {
  CMemFile file(bytes.data(), UINT(bytes.size()));
  CArchive ar(&file, CArchive::load);
  std::set<CObject*> seen;
  try {
    for (int k = 0; k < 64; ++k) {
      CObject* o = ar.ReadObject(nullptr);
      if (!o) break;
      collect(o, seen);
    }
  } catch (const CException&) {
    // A refused archive; what was read before is freed below.
  }
  ar.Abort();
  for (CObject* o : seen) delete o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zevfuzz::Input in(data, size);
  const uint8_t way = in.byte();
  if (way % 2 == 0)
    readVcl(in.rest());
  else
    readMfc(in.rest());
  return 0;
}
