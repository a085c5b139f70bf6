#pragma once
// The program's help viewer, installed at start-up as the class library's
// help handler (VNotifier::setHelpHandler), so that a help request shows
// something; the notifier still keeps every request (helpRequests()).
//
// Help is a folder of pages: for a request on a help file, the page
// <program directory>/help/<the file's name without extension>/<context>.html
// (the contents of a file, command 3, is context 0). An existing page opens
// through platform::openUrl as a file: address, the help folder being the
// one folder of local pages it accepts. Without a page a message box
// (through the modal hook) says that no help is installed for the request.
// Command 2 (quit help) does nothing.
#include <string>

#include "platform/vclwin/vnotifier.h"

namespace app {

// The page a request would open (it may not exist).
std::string helpPagePath(const VNotifier::HelpRequest& request);
// Opens the page or says there is none; true when the page opened.
bool showHelp(const VNotifier::HelpRequest& request);
// Binds showHelp to the notifier and the help folder to openUrl.
void installHelpHandler();

}  // namespace app
