#pragma once
// A filled Security written into a directory as a new security, in the
// directory's price-data format. Both run on the user-interface thread under
// the wait cursor and show their own failure message: string 1049 with the
// security's symbol, and the reason.
//
// addSecurityToDatabase: a native list gets a new file name
// (SecurityList::makeFileName: four letters of the symbol and a counter, in
// the letter subfolder; no look-up of an existing symbol) and the file:
// mode 0 the current layout, recorded in the list's index ("SECURITY.IDX" is
// written at once when this is the list's first security); mode 2 version 9
// directly in the directory, the index untouched. The list's group filter
// is removed afterwards. A CompuTrac/MetaStock list goes to
// addCtSecurityToDatabase with its own folder; other formats answer 0
// silently. The security's file path is the new file's afterwards.
//
// addCtSecurityToDatabase: a new "master" entry with its template and an
// empty data file (CtToZevFilter::addCtSecurity; the records are the
// caller's to write). A given list is switched to the folder as a
// CompuTrac/MetaStock list and read again. Without a folder, the
// application list's directory.
#include <cstdint>

class Security;
class SecurityList;
class VPathString;
class VWindow;

namespace secmaint {

constexpr uint32_t kIdsSecurityNotAdded = 1049;  // symbol; the reason follows
constexpr uint32_t kIdsIndexFull = 1047;
constexpr uint32_t kIdsNoFilePath = 1054;
constexpr uint32_t kIdsNotCreatable = 1056;
constexpr uint32_t kIdsNotWritten = 1057;
constexpr uint32_t kIdsIndexUnreadable = 1058;

// The string a native save's result adds to the message (0: none).
uint32_t saveFailureText(int16_t result);
// The string a CompuTrac/MetaStock result adds to the message (0: none).
uint32_t ctFailureText(int16_t result);

// Makes addSecurityToDatabase the price database's way of adding a
// security (it reports its own failures).
void installAddSecurity();

}  // namespace secmaint

int16_t addSecurityToDatabase(Security* security, SecurityList* list, VWindow* owner, int mode);
int16_t addCtSecurityToDatabase(Security* security, SecurityList* list, VWindow* owner, VPathString* folder,
                                VPathString* newDataPath);
