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
    std::vector<std::string> words(CommandLineArguments().begin() + (CommandLineArguments().empty() ? 0 : 1),
                                   CommandLineArguments().end());
    const update::Arguments args = update::parseArguments(words);
    update::Settings settings;
    std::error_code ec;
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
