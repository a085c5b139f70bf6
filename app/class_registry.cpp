/*
 * Builds the program's class records and three tables describing them by including the same .def
 * lists several times, each time with other macro definitions. The first pass makes records, the
 * second declares slots made in other libraries, and the last fills the tables. The order matters,
 * because the tables take the address of each slot that is not pending.
 */
#include "app/class_registry.h"

// The slots of the library's own drawing records.
#include "platform/wincore/vbitbltr.h"
#include "platform/wincore/vbitmap.h"
#include "platform/wincore/vbrush.h"
#include "platform/wincore/vdisplay.h"
#include "platform/wincore/vfont.h"
#include "platform/wincore/vpen.h"
#include "platform/wincore/vpointarray.h"
#include "platform/wincore/vport.h"
#include "platform/wincore/vregion.h"

// Records are made in the order of their definitions in this one file: the
// central table, the library's name-only records, the module records.

#define ZEV_CLASS(Name, Base, Where) ZEV_MAKE_##Where(Name, Base)
// The Where word of a row is pasted into the macro name and so picks one of these three. Only HERE
// makes a record; a second one for an ELSEWHERE class would clash with its library's.
#define ZEV_MAKE_HERE(Name, Base) VCL_REGISTER(Name, Base);
#define ZEV_MAKE_ELSEWHERE(Name, Base)
#define ZEV_MAKE_PENDING(Name, Base)
#include "app/program_classes.def"

#define ZEV_LIBRARY_RECORD(Name, Where) ZEV_MAKE_NAME_##Where(Name)
#define ZEV_MAKE_NAME_HERE(Name) VCL_REGISTER_NAME(Name);
#define ZEV_MAKE_NAME_LIBRARY(Name)
#include "app/library_classes.def"

#include "app/module_classes.def"

#undef ZEV_MAKE_HERE
#undef ZEV_MAKE_ELSEWHERE
#undef ZEV_MAKE_PENDING
#undef ZEV_CLASS
#undef ZEV_LIBRARY_RECORD

// The slots of records made by other libraries.
#define ZEV_CLASS(Name, Base, Where) ZEV_DECLARE_##Where(Name)
#define ZEV_DECLARE_HERE(Name)
// Only these rows need a declaration: HERE slots come from the registrations above, and PENDING
// entries refer to no slot.
#define ZEV_DECLARE_ELSEWHERE(Name) VCL_SLOT(Name);
#define ZEV_DECLARE_PENDING(Name)
#include "app/program_classes.def"
#include "app/module_classes.def"
#undef ZEV_CLASS

namespace app {
namespace {

#define ZEV_CLASS(Name, Base, Where) ZEV_ENTRY_##Where(Name, Base)
// For example, a row (A, B, HERE) becomes {"A", "B", &ACls, RecordSource::Here}; with PENDING the
// third field is nullptr.
#define ZEV_ENTRY_HERE(Name, Base) {#Name, #Base, &Name##Cls, RecordSource::Here},
#define ZEV_ENTRY_ELSEWHERE(Name, Base) {#Name, #Base, &Name##Cls, RecordSource::Elsewhere},
#define ZEV_ENTRY_PENDING(Name, Base) {#Name, #Base, nullptr, RecordSource::Pending},

const ClassTableEntry kCentral[] = {
#include "app/program_classes.def"
};

const ClassTableEntry kModules[] = {
#include "app/module_classes.def"
};

#define ZEV_LIBRARY_RECORD(Name, Where) ZEV_LIBRARY_ENTRY_##Where(Name)
#define ZEV_LIBRARY_ENTRY_HERE(Name) {#Name, "", &Name##Cls, RecordSource::Here},
#define ZEV_LIBRARY_ENTRY_LIBRARY(Name) {#Name, "", &Name##Cls, RecordSource::Library},

const ClassTableEntry kLibrary[] = {
#include "app/library_classes.def"
};

// A row added to or removed from a .def list stops the build until its count here is changed.
static_assert(std::size(kCentral) == 151);
static_assert(std::size(kLibrary) == 85);
static_assert(std::size(kModules) == 6);

}  // namespace

std::span<const ClassTableEntry> centralClassTable() { return kCentral; }
std::span<const ClassTableEntry> libraryClassRecords() { return kLibrary; }
std::span<const ClassTableEntry> moduleClassRecords() { return kModules; }

// Counts the entries whose slot holds a record. A pending entry has no slot and an unmade record
// leaves its slot null, so both add 0; the most it can return is 151 + 85 + 6 = 242.
size_t registeredClassCount() {
  size_t n = 0;
  for (auto table : {centralClassTable(), libraryClassRecords(), moduleClassRecords()}) {
    for (const ClassTableEntry& e : table) n += e.slot && *e.slot ? 1 : 0;
  }
  return n;
}

}  // namespace app
