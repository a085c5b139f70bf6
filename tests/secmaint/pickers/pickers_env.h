/*
 * Lets a test run the pickers without a user: a responder answers each modal loop, and a factory
 * hands the price database a filter that serves names from a map. A test fills foreignFolders(),
 * sets its handlers and then starts the code under test; the filter copies a folder's entries in
 * readIdx and answers later questions from that copy. Map and responder are set up fresh for each
 * test, and the handlers are read when a dialog opens, so they can be changed between dialogs.
 */
#pragma once
// The pickers' fixture: the price-database test folders, every modal loop
// answered by the test (file dialogs, dialogs and message boxes, each kept
// in order), and other vendors' folders answered by a stand-in import filter
// that holds names per kind and folder.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/modal.h"
#include "platform/wincore/dialog.h"
#include "secdb/derived/priceformats.h"
#include "secmaint/secmaint_common.h"
#include "tests/secdb/pricefile_util.h"

namespace pickertest {

// The list control's library, loaded at start-up.
extern HMODULE g_listControl;

struct Entry {
  std::string symbol, name;
};

// The securities of foreign folders, by kind and folder.
inline std::map<int16_t, std::map<std::string, std::vector<Entry>>>& foreignFolders() {
  // A static local of an inline function is one object for the whole program, so the test files
  // and the filter share this map.
  static std::map<int16_t, std::map<std::string, std::vector<Entry>>> folders;
  return folders;
}

class StandInFilter : public ImportFilter {
 public:
  explicit StandInFilter(int16_t kind) : kind_(kind) {}
  int16_t kind() const override { return kind_; }
  VObject* filterObject() override { return nullptr; }
  int32_t readIdx(VPathString* folder) override {
    // Later changes to the map aren't seen until the next readIdx, which also ends the life of
    // pointers handed out by getSecSymbol and getSecName.
    entries_ = find(folder);
    return int32_t(entries_.size());
  }
  int32_t count() override { return int32_t(entries_.size()); }
  const char* getSecSymbol(int16_t i) override { return at(i) ? entries_[size_t(i)].symbol.c_str() : nullptr; }
  const char* getSecName(int16_t i) override { return at(i) ? entries_[size_t(i)].name.c_str() : nullptr; }
  const char* filename(int16_t i) override {
    // The name is kept in a member because a pointer to it is returned; the next call overwrites
    // it. GC gives GC.DAT, and an index out of range gives an empty string where getSecSymbol and
    // getSecName give null.
    file_ = at(i) ? entries_[size_t(i)].symbol + ".DAT" : "";
    return file_.c_str();
  }
  int32_t numberRecs(int16_t) override { return 20; }
  Date* beginDate(int16_t) override { return &begin_; }
  Date* endDate(int16_t) override { return &end_; }
  char period(int16_t) override { return 'D'; }
  int32_t indexOfDatFile(const char*) override { return -1; }
  int16_t importTo(Security*, int16_t, Date*, Date*, int32_t) override { return 0; }
  int16_t findsData(VPathString* folder) override { return find(folder).empty() ? 0 : 1; }
  int16_t deleteFile(VPathString*) override { return 0; }

 private:
  std::vector<Entry> find(VPathString* folder) const {
    const std::string dir = folder ? folder->str() : std::string();
    // Compares folders with sameDirectory and not by map key, so another spelling of the same
    // folder is found as well.
    for (const auto& [path, entries] : foreignFolders()[kind_])
      if (secmaint::sameDirectory(path, dir)) return entries;
    return {};
  }
  bool at(int16_t i) const { return i >= 0 && size_t(i) < entries_.size(); }
  int16_t kind_;
  std::vector<Entry> entries_;
  std::string file_;
  Date begin_{sectest::jan(2)}, end_{sectest::jan(31)};
};

inline ImportFilter* makeStandIn(int16_t kind) {
  return kind == FORMAT_OWN ? nullptr : new StandInFilter(kind);
}

struct Box {
  std::string caption, text;
  UINT style;
};

class PickerTest : public sectest::SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    foreignFolders().clear();
    answers_ = std::make_unique<platform::ScopedModalResponder>([this](const platform::ModalRequest& r) -> INT_PTR {
      if (r.kind == platform::ModalKind::MessageBox) {
        messages.push_back({r.caption, r.text, r.style});
        return boxAnswer ? boxAnswer(r) : INT_PTR{IDOK};
      }
      if (platform::DialogSession::isSession(r.object)) {
        auto& session = *static_cast<platform::DialogSession*>(r.object);
        if (r.kind == platform::ModalKind::FileChooser && onFile) return onFile(session);
        if (r.kind == platform::ModalKind::Dialog && onDialog) return onDialog(session);
        return session.answer();
      }
      if (onOther) return onOther(r);
      return INT_PTR{IDCANCEL};
    });
  }
  void TearDown() override {
    // The responder's lambda holds this, so it is removed before the rest of the fixture is taken
    // down.
    answers_.reset();
    foreignFolders().clear();
    SecDbTest::TearDown();
  }

  // A native security of the data folder (in its letter subfolder when the
  // name holds one), indexed in list when given.
  void addNative(SecurityList* list, const std::string& file, const char* symbol, const char* name) {
    // A failed assertion here leaves only this helper; the test that called it goes on.
    ASSERT_EQ(saveDaily(file, 3, symbol, list, name), 0);
  }

  std::vector<Box> messages;
  std::function<INT_PTR(const platform::ModalRequest&)> boxAnswer;
  std::function<INT_PTR(platform::DialogSession&)> onFile, onDialog;
  std::function<INT_PTR(const platform::ModalRequest&)> onOther;
  secdb::ScopedImportFilterFactory factory_{{&makeStandIn, nullptr}};

 private:
  std::unique_ptr<platform::ScopedModalResponder> answers_;
};

}  // namespace pickertest
