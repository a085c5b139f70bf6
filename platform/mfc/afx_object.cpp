#include "platform/mfc/afx_object.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/mfc/afx_coll.h"

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<CRuntimeClass*> classes;
};

// Built on first use, so records of any object file may register first.
Registry& registry() {
  static Registry* r = new Registry;  // outlives every registration object
  return *r;
}

}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), kNoSchema, nullptr, nullptr};
static const CClassRegistration zevClassRegistration_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }
void CObject::Serialize(CArchive&) {}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Bounded walk: a record cannot chain back to itself, but a bad one must
  // not hang the caller either.
  const CRuntimeClass* c = this;
  for (int depth = 0; c && depth < 1000; ++depth, c = c->GetBaseClass())
    if (c == base) return TRUE;
  return FALSE;
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

CRuntimeClass* CRuntimeClass::FromName(const char* className) {
  if (!className) return nullptr;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (CRuntimeClass* c : r.classes)
    if (std::strcmp(c->m_lpszClassName, className) == 0) return c;
  return nullptr;
}

CObject* CRuntimeClass::CreateObject(const char* className) {
  CRuntimeClass* c = FromName(className);
  return c ? c->CreateObject() : nullptr;
}

std::vector<CRuntimeClass*> CRuntimeClass::RegisteredClasses() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.classes;
}

CClassRegistration::CClassRegistration(CRuntimeClass* cls) : cls_(cls) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.classes.push_back(cls);
}

CClassRegistration::~CClassRegistration() {
  // A library that is unloaded takes its records with it.
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = std::find(r.classes.begin(), r.classes.end(), cls_);
  if (it != r.classes.end()) r.classes.erase(it);
}

// The library's own classes register here, with CObject, so that a static
// link never drops them while an archive may still name them.
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_SERIAL(CUIntArray, CObject, 0)
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToWord, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_SERIAL(CMapWordToOb, CObject, 0)
