#pragma once
// The program's class records: the central table of its own classes, the
// name-only records of the class library's classes and the records of a few
// modules, registered during static initialisation in that order
// (program_classes.def, library_classes.def, module_classes.def).
//
// The records are what the archiver and the type tests use; this header only
// declares the slots of the name-only records made here and lets tests and
// start-up look at the tables.
#include <cstddef>
#include <span>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vstring.h"

#define ZEV_LIBRARY_RECORD(Name, Where) ZEV_LIBRARY_SLOT_##Where(Name)
#define ZEV_LIBRARY_SLOT_HERE(Name) VCL_SLOT(Name);
#define ZEV_LIBRARY_SLOT_LIBRARY(Name) VCL_SLOT(Name);
#include "app/library_classes.def"
#undef ZEV_LIBRARY_SLOT_HERE
#undef ZEV_LIBRARY_SLOT_LIBRARY
#undef ZEV_LIBRARY_RECORD

namespace app {

enum class RecordSource {
  Here,       // made by the program's table
  Elsewhere,  // made by the class's own library
  Library,    // made by the class library
  Pending,    // the class is not built yet
};

struct ClassTableEntry {
  const char* name;
  const char* base;  // the base record's name; "" for name-only records
  VClass** slot;     // null while pending
  RecordSource source;
};

// The three tables in registration order: 151, 85 and 6 entries.
std::span<const ClassTableEntry> centralClassTable();
std::span<const ClassTableEntry> libraryClassRecords();
std::span<const ClassTableEntry> moduleClassRecords();

// Start-up calls this so that the linker keeps the records with the program
// even when nothing else names them.
size_t registeredClassCount();

}  // namespace app
