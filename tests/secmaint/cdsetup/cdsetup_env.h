#pragma once
// The data CD set-up's fixture: a CD folder "data" under a root mapped to
// drive E, written by the price database and then made read-only, with its
// folder time set by hand; the data folder of the application's list; every
// modal loop answered by the test: the set-up dialog (work), the selection
// dialogs (onSelect), the message dialogs 2001 to 2008 (by template, in
// order) and the message boxes (kept with their texts).
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/profile.h"
#include "secdb/derived/securitygroup.h"
#include "secdb/derived/securityloader.h"
#include "secdb/list/securitylist.h"
#include "secmaint/cdsetup/securitysetup.h"
#include "secmaint/selection/securityselect.h"
#include "shell/app_dirs.h"
#include "shell/app_strings.h"
#include "shell/msgbox.h"
#include "shell/program_settings.h"
#include "tests/secmaint/pickers/pickers_env.h"

namespace cdtest {

namespace fs = std::filesystem;
using platform::DialogSession;

template <class... A>
std::string msg(uint32_t id, const A&... args) {
  return app::formatMessage(app::idText(id), {app::fmt::arg(args)...});
}

// A CD security: its file (relative, in a one-letter folder), symbol, name
// and record count.
struct CdEntry {
  std::string file, symbol, name;
  int records = 5;
};

class CdSetupTest : public pickertest::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    // The program folder is this test's, not the one an earlier test cached.
    InitAppDirectory();
    clearGroupList();
    cdRoot = tmp.file("cdrom");
    cdDir = cdRoot + "/data";
    fs::create_directories(cdDir);
    ::setenv("ZEV_DRIVE_E", cdRoot.c_str(), 1);
    appDataCdRoot = "E:\\data";
    appSettingsArchive.cdIndexSynced = 0;
    appSecurityLoader = &loader;
    app = std::make_unique<SecurityList>(dataDir.c_str(), int16_t(FORMAT_OWN));
    appSecurityList = app.get();
    appDataDirectory = dataDir.c_str();
    secmaint::lastMergeDirectory().reset();
    onDialog = [this](DialogSession& s) -> INT_PTR {
      auto* d = s.clientKind && std::string(s.clientKind) == "VDialog" ? static_cast<VDialog*>(s.client) : nullptr;
      if (auto* dialog = dynamic_cast<SecuritySetupDlg*>(d)) {
        setup = dialog;
        if (work) work(*dialog, s);
        s.pump();
      } else if (auto* select = dynamic_cast<SecuritySelectDlg*>(d)) {
        selections.push_back(select->getText().str());
        if (onSelect) onSelect(*select, s);
        else s.click(IDOK);
        s.pump();
      }
      if (!s.ended()) s.end(IDCANCEL);
      return s.answer();
    };
    onOther = [this](const platform::ModalRequest& r) -> INT_PTR {
      templates.push_back(r.caption);
      if (onTemplate) onTemplate(r.caption);
      const auto it = templateAnswers.find(r.caption);
      return it != templateAnswers.end() ? it->second : INT_PTR{1};
    };
  }
  void TearDown() override {
    writable(true);
    app.reset();
    appSecurityList = nullptr;
    appSecurityLoader = nullptr;
    appDataCdRoot.reset();
    ::unsetenv("ZEV_DRIVE_E");
    PickerTest::TearDown();
  }

  // The CD's index of these securities, the folder read-only and its time set.
  void writeCd(const std::vector<CdEntry>& entries, time_t folderTime) {
    writable(true);
    fs::remove(cdDir + "/SECURITY.IDX");
    SecurityList cd(cdDir.c_str(), int16_t(FORMAT_OWN));
    cd.markLoaded();
    for (const CdEntry& e : entries) {
      Security s;
      sectest::fillDaily(s, e.records, e.symbol.c_str(), e.name.c_str());
      s.filePath = (cdDir + "/" + e.file).c_str();
      ASSERT_EQ(s.save(&cd), 0) << e.file;
    }
    cd.markIndexModified();
    ASSERT_EQ(cd.writeIndex(0), 1);
    cd.reset();
    writable(false);
    setCdTime(folderTime);
  }
  void setCdTime(time_t t) {
    struct utimbuf times {t, t};
    ::utime(cdDir.c_str(), &times);
  }
  // The CD folder tree writable or not.
  void writable(bool on) {
    if (cdDir.empty() || !fs::exists(cdDir)) return;
    for (const auto& e : fs::recursive_directory_iterator(cdDir))
      if (e.is_directory()) ::chmod(e.path().c_str(), on ? 0755 : 0555);
    ::chmod(cdDir.c_str(), on ? 0755 : 0555);
  }
  // A file of the data folder, listed in the application's list.
  void localFile(const std::string& file, const char* symbol, int records, const char* name = "Local") {
    ASSERT_EQ(saveDaily(file, records, symbol, app.get(), name), 0);
  }
  // The application's list read from its folder (as the main frame does).
  void openApp() {
    app->reset();
    app->readIndex(nullptr);
    if (!app->isLoaded()) app->scanSecurityFiles(nullptr);
  }
  // Runs the set-up dialog; work drives it.
  void runDialog() { SecuritySetupDlg dialog(nullptr, app.get()); }
  std::vector<std::string> symbolsOfApp() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < app->count(); ++i) out.emplace_back(app->getSecSymbol(i));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    // Without the run time's note that the test has no real-time client.
    for (const auto& m : messages)
      if (m.text.find("real-time client library") == std::string::npos) out.push_back(m.text);
    return out;
  }
  std::string cdFileOf(const std::string& file) const { return cdDir + "/" + file; }
  // A copy of the CD index's item of a file.
  SecurityListItem cdItem(const std::string& file) {
    SecurityList cd(cdDir.c_str(), int16_t(FORMAT_OWN));
    cd.setReadOnly(1);
    cd.readIndex(nullptr);
    SecurityListItem copy;
    if (SecurityListItem* e = cd.itemOfId(securityIdFromFileName(fs::path(file).filename().c_str(), FORMAT_OWN)))
      copy = *e;
    cd.reset();
    return copy;
  }
  std::string settingsText(const char* key) {
    char buf[64] = {};
    GetPrivateProfileString("CDData", key, "<none>", buf, sizeof buf, app::kMainSettingsFile);
    return buf;
  }

  std::string cdRoot, cdDir;
  SecurityLoader loader;
  SecuritySetupDlg* setup = nullptr;
  std::unique_ptr<SecurityList> app;
  std::function<void(SecuritySetupDlg&, DialogSession&)> work;
  std::function<void(SecuritySelectDlg&, DialogSession&)> onSelect;
  std::function<void(const std::string&)> onTemplate;
  std::map<std::string, INT_PTR> templateAnswers;
  std::vector<std::string> templates, selections;
};

inline std::string dlg(int id) { return "#" + std::to_string(id); }

}  // namespace cdtest
