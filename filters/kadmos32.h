#pragma once
// KADMOS32, the import filter library: readers of other vendors' price
// databases (CompuTrac/MetaStock, AIQ Trading Expert, CSI, TeleChart 2000)
// and the CompuTrac/MetaStock writer. It carries its own build of the
// calendar and never links the price database: it fills and reads
// securities only through the access table that the main program hands to
// FileFmtConvInit.
//
// Everything is hidden but what carries KADMOS32_API, so the library's copy
// of the calendar never stands in for the program's own. The platform
// stand-ins are shared libraries, so the library and the program share one
// modal hook, one class-record table and one set of files.
//
// Every vendor file the writer rewrites goes to a temporary file renamed
// over it ("~tmpdata.dat" for a data file, "~mstr.tmp" for the index
// "master"), so a failed write leaves the vendor's folder as it was. The
// library's texts are its own resources (kadmos32.zrc), read through its
// own module handle, so they do not depend on the host's language module.
#include <cstdint>

#if defined(KADMOS32_BUILD)
#define KADMOS32_API __attribute__((visibility("default")))
#else
#define KADMOS32_API
#endif

extern "C" {

// Copies the access table (filters/security_access.h); null clears the
// copy. Called at start-up with the filled table and at exit with a zeroed one.
KADMOS32_API void FileFmtConvInit(const void* table);

// 1 when every character of text is in set (an empty text too); 0 otherwise
// and for a null text.
KADMOS32_API int32_t ValidChar(const char* text, const char* set);

}  // extern "C"
