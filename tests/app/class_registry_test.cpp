// The program's class table: objects back as their own class, kinds, every
// record with its base.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "app/class_registry.h"
#include "shell/format_string.h"
#include "shell/msgbox.h"
#include "calendar/timeofday.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vordcollect.h"

namespace {

// Stores one object in an in-memory archive and reads it back. The caller keeps ownership of obj
// and gets ownership of the copy. The checks are EXPECT because gtest's ASSERT macros return
// without a value, which this return type does not allow, so the result can be null and callers
// test it first.
std::unique_ptr<VObject> roundTrip(VObject* obj) {
  VArchiver out;
  EXPECT_TRUE(out.openMemoryWrite());
  EXPECT_TRUE(out.putObject(obj, 0));
  // The writer is closed before its bytes are taken, so the reader is given the finished archive.
  EXPECT_TRUE(out.close());
  VArchiver in;
  EXPECT_TRUE(in.openMemoryRead(out.bytes()));
  std::unique_ptr<VObject> back(in.getObject(nullptr));
  EXPECT_FALSE(in.failed()) << in.errorMessage();
  return back;
}

TEST(ClassRegistry, ObjectsComeBackAsTheirOwnClass) {
  FormatString text("  IBM  ");
  MsgBox box;
  Time time;
  for (VObject* obj : std::initializer_list<VObject*>{&text, &box, &time}) {
    SCOPED_TRACE(obj->className());
    ASSERT_NE(obj->iam(), nullptr);
    auto back = roundTrip(obj);
    ASSERT_NE(back, nullptr);
    // Records are compared by address: the copy must share the very record of the original, not
    // merely one of the same name.
    EXPECT_EQ(back->iam(), obj->iam());
    EXPECT_STREQ(back->className(), obj->className());
  }
  auto back = roundTrip(&text);
  // The blanks around IBM show that the text is stored as it stands, without trimming.
  EXPECT_EQ(static_cast<FormatString*>(back.get())->str(), "  IBM  ");
}

TEST(ClassRegistry, IsaAcrossTheFamiliesThatExist) {
  struct Case {
    VClass* record;
    VClass* of;
    bool expected;
  };
  // isa must hold for a class itself and for its bases at any distance, but not sideways:
  // FormatString and VPathString are each tested against the other and both answers are false. The
  // last row asks about a null class, which must give false.
  const Case cases[] = {
      {FormatStringCls, FormatStringCls, true},
      {FormatStringCls, VStringCls, true},
      {FormatStringCls, VObjectCls, true},
      {FormatStringCls, VPathStringCls, false},
      {VPathStringCls, FormatStringCls, false},
      {MsgBoxCls, MsgBoxCls, true},
      {MsgBoxCls, VDialogCls, true},
      // VDialog is the class library's own record: the chain goes on to VObject.
      {MsgBoxCls, VWindowCls, true},
      {MsgBoxCls, VObjectCls, true},
      {MsgBoxCls, FormatStringCls, false},
      {TimeCls, VObjectCls, true},
      {VOrdCollectCls, VContainerCls, true},
      {VDialogCls, VDialogCls, true},
      {VDialogCls, VObjectCls, true},
      // A name-only record has no base.
      {VMemoryCls, VMemoryCls, true},
      {VMemoryCls, VObjectCls, false},
      // The line object is the class library's own record.
      {VSerialCls, VObjectCls, true},
      {FormatStringCls, nullptr, false},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.record, nullptr);
    // The last row has a null class, so the message must not call name() on it.
    EXPECT_EQ(c.record->isa(c.of), c.expected) << c.record->name() << " isa " << (c.of ? c.of->name() : "null");
  }
  FormatString s;
  EXPECT_TRUE(s.isa(VStringCls));
  EXPECT_FALSE(s.isa(MsgBoxCls));
}

TEST(ClassRegistry, TablesHoldEveryRecordInOrder) {
  const auto central = app::centralClassTable();
  const auto library = app::libraryClassRecords();
  const auto modules = app::moduleClassRecords();
  // The sizes are ASSERTs because the fixed indexes below, up to 150 in the central table, are
  // only valid when they hold.
  ASSERT_EQ(central.size(), 151u);
  ASSERT_EQ(library.size(), 85u);
  ASSERT_EQ(modules.size(), 6u);
  const char* first[] = {"MovAvg", "AnalysisLib", "Arcc", "ArrayPlot", "BillBoard", "BitmapButton", "CompositePlot"};
  for (size_t i = 0; i < std::size(first); ++i) EXPECT_STREQ(central[i].name, first[i]);
  EXPECT_STREQ(central[148].name, "ClipboardDlg");
  EXPECT_STREQ(central[149].name, "IndicatorLib");
  EXPECT_STREQ(central[150].name, "IndicatorLib2");
  EXPECT_STREQ(library.front().name, "VListSelect");
  EXPECT_STREQ(library.back().name, "VFileSelect");
  const char* moduleNames[] = {"Date", "FolioDlg", "SecurityListItem", "PFSymbolsDlg", "FolioXchange", "TreeList"};
  for (size_t i = 0; i < std::size(moduleNames); ++i) EXPECT_STREQ(modules[i].name, moduleNames[i]);

  // One record per name across the three tables (157 program classes and
  // the library's 85).
  std::set<std::string> names;
  // insert() reports false for a name already present, so a duplicate is named on its own. The
  // total then follows from the sizes: 151 + 6 program classes and 85 library ones make 242.
  for (auto table : {central, library, modules}) {
    for (const auto& e : table) EXPECT_TRUE(names.insert(e.name).second) << e.name;
  }
  EXPECT_EQ(names.size(), 157u + 85u);
}

TEST(ClassRegistry, EveryBuiltClassIsRegisteredWithItsBase) {
  size_t built = 0;
  for (auto table : {app::centralClassTable(), app::moduleClassRecords()}) {
    for (const auto& e : table) {
      // Pending entries are skipped before their slot is looked at; each of the others must have a
      // slot that points to a filled record.
      if (e.source == app::RecordSource::Pending) continue;
      ++built;
      ASSERT_NE(e.slot, nullptr) << e.name;
      VClass* record = *e.slot;
      ASSERT_NE(record, nullptr) << e.name;
      EXPECT_STREQ(record->name(), e.name);
      EXPECT_NE(record->factory(), nullptr) << e.name;
      ASSERT_NE(record->base(), nullptr) << e.name;
      EXPECT_STREQ(record->base()->name(), e.base) << e.name;
    }
  }
  // This is a lower bound, so further classes can be built without touching the test, while a
  // table left wholly Pending cannot pass with nothing checked.
  EXPECT_GE(built, 4u);  // FormatString, MsgBox, Time, Date
  for (const auto& e : app::libraryClassRecords()) {
    ASSERT_NE(*e.slot, nullptr) << e.name;
    EXPECT_STREQ((*e.slot)->name(), e.name);
    // Records with source Here carry a name alone, without factory or base. Library records with
    // another source are checked for their name only.
    if (e.source == app::RecordSource::Here) {
      EXPECT_EQ((*e.slot)->factory(), nullptr) << e.name;
      EXPECT_EQ((*e.slot)->base(), nullptr) << e.name;
    }
  }
}

TEST(ClassRegistry, NameOnlyRecordsCannotBeMadeFromAnArchive) {
  // An archive naming a class whose record has no factory yields no object:
  // a stored VString renamed to "VMemory" (the same length).
  VString text("x");
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  out.putObject(&text, 0);
  ASSERT_TRUE(out.close());
  std::vector<uint8_t> bytes = out.bytes();
  const std::string_view from = "VString";
  auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  // Without this stop, a missing name would make the copy below write past the end of the buffer.
  ASSERT_NE(at, bytes.end());
  // Both names have seven letters, so the name is overwritten in place and no later byte of the
  // archive moves.
  std::copy_n("VMemory", 7, at);
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(bytes));
  // The refusal must show in both ways: a null object and an archive marked as failed.
  EXPECT_EQ(in.getObject(nullptr), nullptr);
  EXPECT_TRUE(in.failed());
}

}  // namespace
