// Fetchwell: checks for a newer version of the main program, fetches and
// verifies its installer, waits for the programs that must close, and
// starts it. Arguments: [/DONTASK] "application" "download folder".
#include <filesystem>

#include "platform/mfcwin/afxwin.h"
#include "update/fetchwell_dialog.h"

namespace {

class CFetchwellApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    if (!startUpNetwork()) return FALSE;
    std::vector<std::string> words(CommandLineArguments().begin() + (CommandLineArguments().empty() ? 0 : 1),
                                   CommandLineArguments().end());
    const update::Arguments args = update::parseArguments(words);
    update::Settings settings;
    // The program folder is the one it was started from (ZEV32 starts the
    // link "FETCHWEL" there by full path), where the list's public key lies.
    std::error_code ec;
    const auto& all = CommandLineArguments();
    if (!all.empty() && std::filesystem::path(all[0]).is_absolute())
      settings.programFolder = std::filesystem::path(all[0]).parent_path().string();
    else
      settings.programFolder = std::filesystem::canonical("/proc/self/exe", ec).parent_path().string();
    CFetchwellDialog dialog(args, settings, systemEnvironment());
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
  }
};

CFetchwellApp theApplication;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
