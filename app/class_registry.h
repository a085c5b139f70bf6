#pragma once
// The program's class records: the central table that names every class of
// every subsystem in registration order (program_classes.def), the
// name-only records of the class library's classes (library_classes.def)
// and the records of a few modules (module_classes.def).
//
// A class registers its own record in the library that builds it, beside
// its code, so that the library links and reads its archives alone. The
// table only lists such a class (ELSEWHERE) and keeps the place of one not
// built yet (PENDING): it stays the one place that names every class, and a
// test checks it against the records that exist. This file makes only the
// name-only records that no library makes.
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
