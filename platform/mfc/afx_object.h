#pragma once
// CObject and the run-time class records behind it.
//
// Each class carries one CRuntimeClass record: its name, size, schema, a
// factory (for classes that can be created by name) and its base. The
// records are constant data, so bases never depend on the order of static
// initialisation; the IMPLEMENT_ macros also enter the record into the
// registry of names that archives use to create objects while loading.
//
//   class CColumnInfo : public CObject {
//     DECLARE_SERIAL(CColumnInfo)
//     ...
//   };
//   IMPLEMENT_SERIAL(CColumnInfo, CObject, 0)          // in one .cpp
//
// DYNAMIC gives IsKindOf; DYNCREATE adds creation by name; SERIAL adds a
// schema, which archives store with the class name. A record entered from a
// static library is registered only when its object file is linked in,
// which happens as soon as anything else refers to the class.
#include <cstddef>
#include <vector>

#include "platform/win32/types.h"

class CObject;
class CArchive;
class CDumpContext;

// The schema of classes that cannot be serialized.
constexpr UINT kNoSchema = 0xFFFF;
// Or'ed into a schema: loading accepts any stored schema, and the object's
// Serialize asks CArchive::GetObjectSchema which one it is reading.
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* (*m_pfnGetBaseClass)();

  CRuntimeClass* GetBaseClass() const { return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr; }
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
  BOOL IsSerializable() const { return (m_wSchema & ~VERSIONABLE_SCHEMA) != kNoSchema; }
  // A new object, or null when the class has no factory.
  CObject* CreateObject() const;

  // The registered class of that name (exact case), or null.
  static CRuntimeClass* FromName(const char* className);
  // A new object of the registered class of that name; null when the name
  // is unknown or the class cannot be created.
  static CObject* CreateObject(const char* className);
  // Every registered class, in registration order.
  static std::vector<CRuntimeClass*> RegisteredClasses();
};

// Enters a record into the registry for its lifetime; a second record of
// the same name does not replace the first (and is not found by name).
class CClassRegistration {
 public:
  explicit CClassRegistration(CRuntimeClass* cls);
  ~CClassRegistration();
  CClassRegistration(const CClassRegistration&) = delete;
  CClassRegistration& operator=(const CClassRegistration&) = delete;

 private:
  CRuntimeClass* cls_;
};

class CObject {
 public:
  static CRuntimeClass classCObject;
  static CRuntimeClass* GetThisClass() { return &classCObject; }

  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  virtual void Serialize(CArchive& ar);
  // The framework's diagnostics; nothing to check in a release build.
  virtual void AssertValid() const {}
  virtual void Dump(CDumpContext&) const {}

  BOOL IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
  BOOL IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                   \
 public:                                              \
  static CRuntimeClass class##class_name;             \
  static CRuntimeClass* GetThisClass() { return &class##class_name; } \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define ZEV_IMPLEMENT_RUNTIMECLASS(class_name, base_name, schema, factory)                        \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                 schema, factory, &base_name::GetThisClass};        \
  CRuntimeClass* class_name::GetRuntimeClass() const { return &class##class_name; }                 \
  static const CClassRegistration zevClassRegistration_##class_name(&class_name::class##class_name);

#define IMPLEMENT_DYNAMIC(class_name, base_name) \
  ZEV_IMPLEMENT_RUNTIMECLASS(class_name, base_name, kNoSchema, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name)            \
  CObject* class_name::CreateObject() { return new class_name; } \
  ZEV_IMPLEMENT_RUNTIMECLASS(class_name, base_name, kNoSchema, &class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_name, schema)       \
  CObject* class_name::CreateObject() { return new class_name; } \
  ZEV_IMPLEMENT_RUNTIMECLASS(class_name, base_name, schema, &class_name::CreateObject)

// The object as a class_name when it is one (or derives from it), else null.
template <class T>
T* ZevDynamicDowncast(CObject* p) {
  return p && p->IsKindOf(T::GetThisClass()) ? static_cast<T*>(p) : nullptr;
}
#define DYNAMIC_DOWNCAST(class_name, object) ZevDynamicDowncast<class_name>(object)
