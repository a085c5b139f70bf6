#pragma once
// What the dialogs of security maintenance share: the program-wide search
// switch, the help they show, directory comparison, and the two services of
// the main program they reach through hooks (start-up fills them): opening
// a security list as the main frame does, and whether the data server is
// doing its end-of-day processing.
#include <cstdint>
#include <string>

#include "platform/base/scoped_hook.h"
#include "secdb/derived/priceformats.h"

class SecurityList;
class VWindow;

// 1: incremental searches in security lists match symbols; 0 names.
extern int findBySymbol;

namespace secmaint {

constexpr uint32_t kIdsFormatLine = secdb::kIdsFormatLine;
constexpr uint32_t kIdsEndOfDay = 875;

// Two folders are one when their resolved paths match without regard to
// case (a trailing separator aside).
bool sameDirectory(const std::string& a, const std::string& b);
// The application's help file at a context, for a window (may be null).
void showHelp(VWindow* window, uint32_t context);
// The application's help file.
std::string helpFile();

struct ProgramServices {
  // Loads the list from the directory as the main frame does (formats
  // found there, the user asked when there are several); null: the list is
  // switched to the directory as an own list and read.
  int (*openSecurityList)(SecurityList* list, const char* directory, VWindow* owner) = nullptr;
  // Whether the data server is processing its end-of-day data; null: the
  // real-time run time's answer.
  bool (*processingEndOfDay)() = nullptr;
};
const ProgramServices& programServices();
ProgramServices setProgramServices(ProgramServices services);
using ScopedProgramServices = platform::ScopedHook<&setProgramServices, ProgramServices>;

void openSecurityList(SecurityList* list, const char* directory, VWindow* owner);
bool processingEndOfDay();

}  // namespace secmaint
