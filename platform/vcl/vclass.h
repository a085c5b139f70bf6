#pragma once
// Class records: one VClass per class, giving objects a run-time identity
// (iam, isa) and letting the archiver store an object under its class name and
// make it again from that name.
//
// A record is built from the address of the class's record slot (a global
// pointer named <Name>Cls) and the class name; the constructor stores the
// record into the slot. A full record adds the factory, the instance size and
// the address of the base class's slot. Because the base is named through its
// slot and read only when needed, records may be constructed in any order:
// a class registered before its base answers isa correctly once the base is
// registered.
//
// Records are constructed during static initialisation and never change
// afterwards. Registering a class of the program takes three lines:
//
//   // msgbox.h
//   VCL_SLOT(MsgBox);                      // extern VClass* MsgBoxCls;
//   class MsgBox : public VDialog {
//     VCL_CLASS(MsgBox)                    // makeObject() and iam()
//     ...
//   };
//   // msgbox.cpp
//   VCL_REGISTER(MsgBox, VDialog);         // slot, factory, iam, record
//
// A record lives in the object file of its VCL_REGISTER; in a static library
// that object file must be linked (it is whenever the class is used) for an
// archive to find the name.
#include <cstddef>
#include <new>
#include <string_view>
#include <type_traits>

#include "platform/vcl/vobject.h"

class VClass {
 public:
  using Factory = VObject* (*)();

  // Name-only record: no factory, no size, no base.
  VClass(VClass** slot, const char* name);
  // Full record; baseSlot may be null for a root class.
  VClass(VClass** slot, const char* name, Factory factory, size_t instanceSize, VClass** baseSlot);
  ~VClass();
  VClass(const VClass&) = delete;
  VClass& operator=(const VClass&) = delete;

  const char* name() const { return name_; }
  Factory factory() const { return factory_; }
  size_t instanceSize() const { return size_; }
  VClass** slot() const { return slot_; }
  // The base record, read through the base's slot now: null when there is no
  // base or the base is not registered (yet).
  VClass* base() const { return baseSlot_ ? *baseSlot_ : nullptr; }

  // True when this record is cls or derives from it through the base chain.
  bool isa(const VClass* cls) const;

 private:
  friend class VArchiver;
  // The record registered under name (exact, case kept); among several, the
  // program's own record with a factory, else the first with a factory,
  // else the first. Only the archiver looks names up.
  static const VClass* byName(std::string_view name);
  // A new instance through the factory; null without factory or memory.
  VObject* create() const { return factory_ ? factory_() : nullptr; }

  VClass** slot_;
  const char* name_;
  Factory factory_ = nullptr;
  size_t size_ = 0;
  VClass** baseSlot_ = nullptr;
};

namespace vcl {

// The factory body of VCL_REGISTER: a default-constructed T, or null when
// memory runs out or T cannot be default-constructed (abstract classes). A
// constructor that throws releases the memory and the exception passes on.
template <class T>
VObject* makeInstance() {
  if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>) {
    return nullptr;
  } else {
    return new (std::nothrow) T();
  }
}

}  // namespace vcl

#define VCL_SLOT(Name) extern VClass* Name##Cls

#define VCL_CLASS(Name)           \
 public:                          \
  static VObject* makeObject();   \
  VClass* iam() const override;   \
                                  \
 private:

#define VCL_REGISTER(Name, Base)                                          \
  VClass* Name##Cls = nullptr;                                            \
  VObject* Name::makeObject() { return vcl::makeInstance<Name>(); }       \
  VClass* Name::iam() const { return Name##Cls; }                         \
  static VClass Name##Record_(&Name##Cls, #Name, &Name::makeObject, sizeof(Name), &Base##Cls)

// A name-only record with its slot (for classes known only by name).
#define VCL_REGISTER_NAME(Name) \
  VClass* Name##Cls = nullptr;  \
  static VClass Name##Record_(&Name##Cls, #Name)

// The slots of the library's own records.
VCL_SLOT(VContainer);
VCL_SLOT(VCollection);
VCL_SLOT(VOrdCollect);
VCL_SLOT(VObjArray);
VCL_SLOT(VIterator);
VCL_SLOT(VArchiver);
