// "ZPRINT32.CFG" and "COLINFO.CFG": round trips, old versions, damage and
// write failures.
#include <filesystem>
#include <fstream>

#include "shell/app_dirs.h"
#include "shell/printing/column_info.h"
#include "shell/printing/column_settings.h"
#include "shell/printing/print_settings.h"
#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_file.h"
#include "platform/vcl/varchiver.h"
#include "printing_env.h"

// The batch-print settings stand-in of these tests.
VCL_SLOT(TestBatchSettings);
// One number is enough to tell where an object's contents came from: 0 is a newly built object, 77
// comes from the defaults hook of the fixture, and 12 is what the round-trip test writes.
class TestBatchSettings : public VObject {
  VCL_CLASS(TestBatchSettings)

 public:
  // Reads what putTo writes, in the same order; a field added to one has to be added to the other
  // at the same place.
  void getFrom(VArchiver& a) override { a >> value; }
  void putTo(VArchiver& a) override { a << value; }
  int32_t value = 0;
};
VCL_REGISTER(TestBatchSettings, VObject);

namespace {

using printtest::PrintingTest;

class PrintSettingsFile : public PrintingTest {
 protected:
  // Both hooks are members, so they are in place before SetUp runs and go only after TearDown. The
  // casts to TestBatchSettings in these tests rest on this one supplying that type.
  app::ScopedMakeBatchSettingsHook maker_{[] { return std::make_unique<TestBatchSettings>(); }};
  app::ScopedBatchDefaultsHook defaults_{[](VObject& o) { static_cast<TestBatchSettings&>(o).value = 77; }};
  // The cast is unchecked and the pointer is dereferenced at once, so s must hold a batch object
  // made by maker_.
  static int32_t batchValue(const app::PrintSettings& s) {
    return static_cast<const TestBatchSettings&>(*s.batchSettings).value;
  }
};

// The same path is written or removed four times and read into the same object, back, so each step
// also shows what a read does to values left by the one before.
TEST_F(PrintSettingsFile, RoundTripsAndOtherVersionsAreIgnoredWhole) {
  const std::string path = app::programFile("ZPRINT32.CFG");
  app::PrintOptions chart;
  chart.chartsPerPage = 6;
  app::PrintOptions report;
  report.singleBlackWhite = 0;
  {
    // The inner scope destroys s before the file is read, so what back shows afterwards has come
    // through the file.
    app::PrintSettings s;
    s.chartPrintOption = 0;
    s.chartPrinter->setOptions(chart);
    pdfSetup(*s.chartPrinter, PRINT_BATCH, "/tmp/batch.pdf");
    s.reportPrinter->setOptions(report);
    static_cast<TestBatchSettings&>(*s.batchSettings).value = 12;
    std::string error;
    ASSERT_TRUE(s.write(path, &error)) << error;
  }
  app::PrintSettings back;
  EXPECT_EQ(back.read(path), app::PrintSettings::ReadResult::Read);
  EXPECT_EQ(back.chartPrintOption, 0);
  EXPECT_EQ(back.chartPrinter->options(), chart);
  EXPECT_EQ(app::readDevMode(back.chartPrinter->devMode(PRINT_BATCH))->outputFile, "/tmp/batch.pdf");
  EXPECT_EQ(back.reportPrinter->options(), report);
  EXPECT_EQ(batchValue(back), 12);

  // Version 2, and a damaged version 3: defaults, the printers as they were.
  VArchiver old;
  ASSERT_TRUE(old.openWrite(path));
  // A valid tag, an older version and then a 0, so a reader that ignored the version would have a
  // value to take.
  old << app::kPrintSettingsTag << int32_t(2) << int16_t(0);
  ASSERT_TRUE(old.close());
  EXPECT_EQ(back.read(path), app::PrintSettings::ReadResult::OtherVersion);
  // back held 0 from the first read and the file holds 0 too, so a 1 here means the read put the
  // default back.
  EXPECT_EQ(back.chartPrintOption, 1);
  EXPECT_EQ(batchValue(back), 77);
  EXPECT_EQ(back.chartPrinter->options(), chart);

  VArchiver cut;
  ASSERT_TRUE(cut.openWrite(path));
  // The tag and the version are right and one printer follows, after which the data stops. The
  // read therefore gets past its header checks and fails in the middle.
  cut << app::kPrintSettingsTag << app::kPrintSettingsVersion << int16_t(0);
  PrinterExt p;
  p.setOptions(report);
  cut.putObject(&p);
  ASSERT_TRUE(cut.close());
  // The previous read left 1, which is also the value expected next; setting 0 first makes the
  // check prove that the damaged read resets it.
  back.chartPrintOption = 0;
  EXPECT_EQ(back.read(path), app::PrintSettings::ReadResult::Damaged);
  EXPECT_EQ(back.chartPrintOption, 1);
  // The cut file held a printer with report's options. Finding chart's options still in place
  // shows that a printer from a file that fails later is not taken over.
  EXPECT_EQ(back.chartPrinter->options(), chart);

  std::filesystem::remove(path);
  EXPECT_EQ(back.read(path), app::PrintSettings::ReadResult::Missing);
}

// Calls the global WritePrintSettings because the message box is under test. The fixture's
// responder answers the box and records it in boxes, so nothing waits for a user.
TEST_F(PrintSettingsFile, AFailedWriteIsReportedAndKeepsTheOldFile) {
  const std::string path = app::programFile("ZPRINT32.CFG");
  std::filesystem::create_directory(path);  // nothing can be renamed over a folder
  EXPECT_EQ(WritePrintSettings(), FALSE);
  // An ASSERT, since the next line indexes boxes[0].
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(path), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// ----- Columns

// A column written as an older program wrote it (version 2: no flags).
class OldColumn : public CColumnInfo {
 public:
  // Stores whatever the archive's direction, so an OldColumn can be written but not loaded. It
  // declares no runtime class of its own, so the list archives it under its base class and reading
  // creates a plain CColumnInfo.
  void Serialize(CArchive& ar) override {
    ar << DWORD(2) << m_name << m_description << m_format << m_alignment << m_position << WORD(m_id) << m_shown << m_key
       << m_width;
  }
};

// The caller owns the result. A CObList holds bare pointers and does not free them, so lists built
// from these columns end with app::DeleteColumnList. The old flag decides which layout the column
// is stored in.
CColumnInfo* column(uint16_t id, const char* name, const char* format, int32_t position, bool old) {
  CColumnInfo* c = old ? new OldColumn : new CColumnInfo;
  c->m_id = id;
  c->m_name = name;
  c->m_format = format;
  c->m_position = position;
  c->m_shown = 1;
  c->m_width = 50;
  return c;
}

// What a column holds, as a line of text.
std::string describe(const CColumnInfo& c) {
  // The id comes first and each further number has a letter in front, which lets a test search for
  // "12 " at the start or " s0 " inside. m_formatNeedsRefresh is left out, so columns differing
  // only in that compare equal.
  return std::to_string(c.m_id) + " " + std::string(c.m_name) + "|" + std::string(c.m_description) + "|" +
         std::string(c.m_format) + " a" + std::to_string(c.m_alignment) + " p" + std::to_string(c.m_position) + " s" +
         std::to_string(c.m_shown) + " k" + std::to_string(c.m_key) + " w" + std::to_string(c.m_width) + " t" +
         std::to_string(c.m_textColumn) + " x" + std::to_string(c.m_precisionSelectable) + " f" +
         std::to_string(c.m_primaryField) + "," + std::to_string(c.m_secondaryField);
}

// Walks from the head, so i must be below the list's count; there is no check.
const CColumnInfo& at(const CObList& list, int i) {
  POSITION p = list.GetHeadPosition();
  for (int k = 0; k < i; ++k) list.GetNext(p);
  return *static_cast<const CColumnInfo*>(list.GetAt(p));
}

// Gives the first match, or null when the id is absent, so tests that go straight to a member rely
// on the column being there.
const CColumnInfo* withId(const CObList& list, uint16_t id) {
  for (POSITION p = list.GetHeadPosition(); p;) {
    auto* c = static_cast<const CColumnInfo*>(list.GetNext(p));
    if (c->m_id == id) return c;
  }
  return nullptr;
}

using ColumnFile = PrintingTest;

TEST_F(ColumnFile, OldColumnsTakeTheirFlagsFromTheTableByName) {
  struct Case {
    const char* name;
    DWORD version;
    uint8_t text, precision;
  };
  // Version 3 stores the text flag, but below 4 the table decides.
  const Case cases[] = {{"Strike", 2, 0, 1}, {"strike", 3, 0, 1}, {"Mystery", 3, 1, 0}, {"Last", 2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMemFile f;
    {
      CArchive ar(&f, CArchive::store);
      // The fields stand in the same order as in OldColumn. The id is 37 in each case, so only the
      // name can lead to different flags: "strike" finds the entry despite its case, and "Mystery"
      // finds none.
      ar << c.version << CString(c.name) << CString("d") << CString("0.00") << int32_t(4) << int32_t(1) << WORD(37)
         << int32_t(1) << int32_t(0) << int16_t(-1);
      // The stored flag is 1 for "strike" as well, yet 0 is expected, which shows the table
      // overriding the file.
      if (c.version >= 3) ar << int32_t(1);
      ar.Close();
    }
    const std::vector<BYTE> bytes = f.Detach();
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    CColumnInfo col;
    col.Serialize(ar);
    EXPECT_EQ(col.m_textColumn, c.text);
    EXPECT_EQ(col.m_precisionSelectable, c.precision);
    EXPECT_EQ(col.m_formatNeedsRefresh, 1);
  }
  // 0 and 5 lie just outside the versions 2, 3 and 4 that these tests read.
  for (DWORD bad : {0u, 5u}) {
    CMemFile f;
    {
      CArchive ar(&f, CArchive::store);
      // Nothing follows the version, so a reader that went on would run into the end of the data.
      // Checking for badSchema tells a refusal of the version from that failure.
      ar << bad;
      ar.Close();
    }
    const std::vector<BYTE> bytes = f.Detach();
    CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    CColumnInfo col;
    try {
      col.Serialize(ar);
      ADD_FAILURE() << "version " << bad << " was read";
    } catch (CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    }
  }
}

TEST_F(ColumnFile, DefaultsAppearWithoutAFileAndRoundTrip) {
  app::ColumnLists& cols = app::columnLists();
  ReadColumnSettings();
  EXPECT_EQ(app::lastColumnRead(), app::ColumnReadResult::Missing);
  EXPECT_EQ(cols.options.GetCount(), 44);
  EXPECT_EQ(withId(cols.options, app::kAlarmColumnId), nullptr);
  int shown = 0;
  // Adds up the flags, which counts the shown columns as long as each flag is 0 or 1.
  for (POSITION p = cols.options.GetHeadPosition(); p;) shown += static_cast<CColumnInfo*>(cols.options.GetNext(p))->m_shown;
  EXPECT_EQ(shown, 14);
  EXPECT_EQ(cols.custom.GetCount(), 45);
  ASSERT_NE(withId(cols.custom, app::kTimeColumnId), nullptr);
  EXPECT_EQ(withId(cols.custom, app::kTimeColumnId)->m_width, 4024);
  EXPECT_EQ(cols.ranking.GetCount(), 44);
  EXPECT_EQ(withId(cols.ranking, app::kTimeColumnId), nullptr);

  // A user's layout: widths and what is shown survive the file.
  auto* last = const_cast<CColumnInfo*>(withId(cols.custom, 3));
  last->m_width = 123;
  last->m_shown = 0;
  ASSERT_EQ(WriteColumnSettings(), TRUE);
  std::vector<std::string> before;
  // The ranking list goes last, so a column appended to it on reading ends up at the back of the
  // collected lines, where it can be checked and popped.
  for (CObList* l : {&cols.options, &cols.custom, &cols.ranking})
    for (POSITION p = l->GetHeadPosition(); p;) before.push_back(describe(*static_cast<CColumnInfo*>(l->GetNext(p))));
  // Only the custom list is emptied, so its width of 123 has to come from the file. The other two
  // are still full, and the later size check shows that a read replaces lists and does not append
  // to them.
  app::DeleteColumnList(cols.custom);
  ReadColumnSettings();
  EXPECT_EQ(app::lastColumnRead(), app::ColumnReadResult::Read);
  std::vector<std::string> after;
  for (CObList* l : {&cols.options, &cols.custom, &cols.ranking})
    for (POSITION p = l->GetHeadPosition(); p;) after.push_back(describe(*static_cast<CColumnInfo*>(l->GetNext(p))));
  // Completing the ranking list from the table adds its Time column, hidden
  // (and, names being kept, without a name until a page takes the list).
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back().rfind("12 ", 0), 0u);
  EXPECT_NE(after.back().find(" s0 "), std::string::npos);
  after.pop_back();
  EXPECT_EQ(after, before);
  EXPECT_EQ(withId(cols.custom, 3)->m_width, 123);

  // A damaged file: the defaults again.
  const std::string path = app::programFile(app::kColumnSettingsFile);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  ReadColumnSettings();
  EXPECT_EQ(app::lastColumnRead(), app::ColumnReadResult::Damaged);
  // Memory held 123 before this read; -1 shows that damage resets the lists and does not leave the
  // earlier ones standing.
  EXPECT_EQ(withId(cols.custom, 3)->m_width, -1);
  EXPECT_EQ(cols.custom.GetCount(), 45);
}

TEST_F(ColumnFile, AnOldFileIsUpgradedAndWrittenAtTheCurrentVersion) {
  const std::string path = app::programFile(app::kColumnSettingsFile);
  {
    CObList options, custom, ranking;
    // The three columns mix old and current layouts in one list, as each column carries its own
    // version. The middle one will be dropped, which leaves a gap in the positions 1, 2, 3.
    custom.AddTail(column(37, "Strike", "0.00", 1, true));
    custom.AddTail(column(99, "Gone", "", 2, false));  // no longer in the table
    custom.AddTail(column(3, "My Last", "0.0", 3, true));
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&f, CArchive::store);
    // The file is just the three lists in this order, with no header before them. The two empty
    // ones make the read fill them from the table.
    options.Serialize(ar);
    custom.Serialize(ar);
    ranking.Serialize(ar);
    // The archive buffers its output, so it has to be closed before the file beneath it.
    ar.Close();
    f.Close();
    app::DeleteColumnList(custom);
  }
  app::ColumnLists& cols = app::columnLists();
  ReadColumnSettings();
  ASSERT_EQ(app::lastColumnRead(), app::ColumnReadResult::Read);
  EXPECT_EQ(cols.custom.GetCount(), 45);  // the two kept and the table's others, hidden
  const CColumnInfo& strike = at(cols.custom, 0);
  EXPECT_EQ(strike.m_id, 37);
  EXPECT_EQ(std::string(strike.m_format), "0.000");  // the table's, the old one needed refreshing
  EXPECT_EQ(strike.m_precisionSelectable, 1);
  EXPECT_EQ(strike.m_formatNeedsRefresh, 0);
  const CColumnInfo& mine = at(cols.custom, 1);
  EXPECT_EQ(std::string(mine.m_name), "My Last");  // names are kept
  EXPECT_EQ(mine.m_position, 2);                   // renumbered after the gone column
  EXPECT_EQ(mine.m_width, 50);
  EXPECT_EQ(at(cols.custom, 2).m_shown, 0);
  EXPECT_EQ(cols.options.GetCount(), 44);  // completed without the Alarm column
  EXPECT_EQ(withId(cols.options, app::kAlarmColumnId), nullptr);
  EXPECT_NE(withId(cols.ranking, app::kAlarmColumnId), nullptr);

  ASSERT_EQ(WriteColumnSettings(), TRUE);
  CFile f(path.c_str(), CFile::modeRead);
  CArchive ar(&f, CArchive::load);
  // Loads the lists straight from the file, without ReadColumnSettings, so the table cannot
  // correct anything and the flags are those that were stored.
  CObList options, custom;
  options.Serialize(ar);
  custom.Serialize(ar);
  // Read back at version 4: nothing left to refresh.
  EXPECT_EQ(static_cast<const CColumnInfo&>(at(custom, 0)).m_formatNeedsRefresh, 0);
  EXPECT_EQ(static_cast<const CColumnInfo&>(at(custom, 0)).m_precisionSelectable, 1);
  app::DeleteColumnList(options);
  app::DeleteColumnList(custom);
}

TEST_F(ColumnFile, AFailedWriteIsReported) {
  // Fills the lists before a folder takes the file's place, so there is something to write and the
  // single box expected below belongs to the write.
  ReadColumnSettings();
  const std::string path = app::programFile(app::kColumnSettingsFile);
  std::filesystem::create_directory(path);  // nothing can be renamed over a folder
  EXPECT_EQ(WriteColumnSettings(), FALSE);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(path), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
