/*
 * Maps a help request to a local page path, tries to open that page, and falls back to a message
 * box naming the file and topic.
 */
#include "app/help.h"

#include <string_view>

#include "platform/base/path.h"
#include "platform/win32/msgbox.h"
#include "platform/wincore/url.h"
#include "shell/app_dirs.h"

namespace app {

namespace {

std::string helpFolder() { return platform::path::join(g_appDir.view(), "help"); }

std::string stem(std::string_view file) {
  std::string name = platform::path::fileName(file);
  const size_t dot = name.rfind('.');
  // Only the last extension goes: "a.b.hlp" gives "a.b", while ".hlp" stays whole rather than
  // becoming an empty folder name.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

std::string helpPagePath(const VNotifier::HelpRequest& r) {
  const uint32_t context = r.command == 3 ? 0 : r.context;
  return platform::path::join(platform::path::join(helpFolder(), stem(r.file)), std::to_string(context) + ".html");
}

bool showHelp(const VNotifier::HelpRequest& r) {
  if (r.command == 2) return true;
  const std::string page = platform::path::resolve(helpPagePath(r));
  // A page that exists but fails to open ends in the same message as a missing one.
  if (platform::path::exists(page) && platform::openUrl(platform::fileAddress(page))) return true;
  std::string text = "No help is installed for " + platform::path::fileName(r.file);
  if (r.command != 3) text += " (topic " + std::to_string(r.context) + ")";
  text += ".";
  MessageBox(r.owner, text.c_str(), applicationTitle().c_str(), MB_OK | MB_ICONINFORMATION);
  return false;
}

void installHelpHandler() {
  platform::setLocalPageFolder(helpFolder());
  // With no notifier yet, only the page folder is set, so this must run after the notifier is
  // made.
  if (notifier) notifier->setHelpHandler(showHelp);
}

}  // namespace app
