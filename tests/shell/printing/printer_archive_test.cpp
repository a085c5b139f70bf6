// The printer's archive record: the current version, older versions, device
// blocks that are too large or cannot be allocated.
#include <cstring>

#include "shell/app_dirs.h"
#include "platform/vcl/varchiver.h"
#include "platform/win32/profile.h"
#include "printing_env.h"

namespace {

using printtest::PrintingTest;

// A block that cannot be read gives an empty list, so two absent blocks compare as equal. Where
// absence matters, the tests compare the handle with nullptr.
std::vector<uint8_t> bytesOf(HGLOBAL h) {
  auto b = app::blockBytes(h);
  return b ? *b : std::vector<uint8_t>{};
}

// Values chosen to differ from those of a new printer, such as 4 charts per page against 1 and
// batchChart 0 against 1, so that fields which were not read back show up in a comparison.
app::PrintOptions unusualOptions() {
  app::PrintOptions o;
  o.batchOptionA = 1;
  o.singleOptionA = 1;
  o.batchOptionB = 0;
  o.singleOptionB = 0;
  o.batchBlackWhite = 0;
  o.singleBlackWhite = -1;  // 16-bit values travel sign-extended
  o.batchEntry = 7;
  o.extraValue = -3;
  o.chartsPerPage = 4;
  o.singleSystemTestPages = 0;
  o.singleChart = 1;
  o.singleThird = 1;
  o.batchSystemTestPages = 0;
  o.batchChart = 0;
  o.batchThird = 1;
  return o;
}

using PrinterArchive = PrintingTest;

// Writes a printer, reads it into a second one and writes that again; equal bytes at the end show
// that nothing was lost or changed on the way.
TEST_F(PrinterArchive, TheCurrentVersionRoundTripsAndSetsBanding) {
  PrinterExt p;
  p.setOptions(unusualOptions());
  pdfSetup(p, PRINT_SINGLE, "/tmp/single.pdf", 300);
  app::DevMode batch;
  batch.deviceName = "Office";
  batch.orientation = 2;
  // A device mode without names, so that the record also carries an absent block.
  p.setSetup(PRINT_BATCH, app::newBlock(batch.encode()), nullptr);

  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  out.putObject(&p);
  ASSERT_TRUE(out.close());
  // Written once: an existing entry is left as it is.
  char banding[16] = {};
  GetPrivateProfileString("Printing", "Banding", "", banding, sizeof banding, app::kMainSettingsFile);
  EXPECT_STREQ(banding, "Yes");
  // Changed by hand so that the second write further down would be noticed if it put Yes back.
  WritePrivateProfileString("Printing", "Banding", "No", app::kMainSettingsFile);

  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.bytes()));
  // The caller owns the object that getObject creates. The cast below checks that the archive
  // rebuilt the right class.
  auto back = std::unique_ptr<VObject>(in.getObject());
  ASSERT_FALSE(in.failed()) << in.errorMessage();
  auto* q = dynamic_cast<PrinterExt*>(back.get());
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->options(), unusualOptions());
  EXPECT_EQ(bytesOf(q->devMode(PRINT_SINGLE)), bytesOf(p.devMode(PRINT_SINGLE)));
  EXPECT_EQ(bytesOf(q->devNames(PRINT_SINGLE)), bytesOf(p.devNames(PRINT_SINGLE)));
  EXPECT_EQ(bytesOf(q->devMode(PRINT_BATCH)), bytesOf(p.devMode(PRINT_BATCH)));
  EXPECT_EQ(q->devNames(PRINT_BATCH), nullptr);
  ASSERT_TRUE(app::readDevMode(q->devMode(PRINT_SINGLE)));
  EXPECT_EQ(app::readDevMode(q->devMode(PRINT_SINGLE))->outputFile, "/tmp/single.pdf");
  EXPECT_EQ(app::readDevMode(q->devMode(PRINT_SINGLE))->dpi, 300);

  VArchiver again;
  ASSERT_TRUE(again.openMemoryWrite());
  again.putObject(q);
  ASSERT_TRUE(again.close());
  EXPECT_EQ(again.bytes(), out.bytes());
  GetPrivateProfileString("Printing", "Banding", "", banding, sizeof banding, app::kMainSettingsFile);
  EXPECT_STREQ(banding, "No");
}

// An old record written by hand: what each version carries.
std::vector<uint8_t> oldRecord(int32_t version, const std::vector<uint8_t>& names) {
  // Newer fields stand before older ones: version 5 adds six flags in front of the charts per page
  // of version 4, which precede the eight values of version 3. The order here must match what
  // getFrom reads.
  VArchiver a;
  a.openMemoryWrite();
  a << version;
  // The exact opposite of the flags 1, 1, 1, 0, 1, 1 that older versions default to, so values
  // read and values defaulted cannot be confused.
  if (version >= 5) a << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(1) << int32_t(0) << int32_t(0);
  if (version >= 4) a << int32_t(6);
  // Six options as 0, then the batch entry 9 and the extra value 8.
  if (version >= 3) a << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(9)
                      << int32_t(8);
  // Each block is preceded by its length, and a length of 0 means that no bytes follow.
  a << int32_t(0);  // batch device mode
  // Version 1 has no names at all. From version 2 on, the batch names are present as a length,
  // left at 0 here.
  if (version >= 2) a << int32_t(0);
  a << int32_t(0);  // single device mode
  if (version >= 2) {
    a << static_cast<int32_t>(names.size());
    a.put(names.data(), names.size());
  }
  a.close();
  return a.bytes();
}

TEST_F(PrinterArchive, OlderVersionsReadWithTheirDefaults) {
  const std::vector<uint8_t> names = app::DevNames{"ZEVPRINT", "PDF", "FILE:"}.encode();
  struct Case {
    int32_t version;
    int32_t chartsPerPage;
    int16_t options;  // the six options A, B and black-and-white
    int32_t entry;
    std::array<int16_t, 6> flags;
    bool names;
  };
  // Each row changes where its version begins to carry a field. Version 2 adds the names, version
  // 3 turns the options to 0 and the entry from 5 to 9, version 4 brings 6 charts per page, and
  // version 5 the flags.
  const Case cases[] = {
      {1, 1, 1, 5, {1, 1, 1, 0, 1, 1}, false},
      {2, 1, 1, 5, {1, 1, 1, 0, 1, 1}, true},
      {3, 1, 0, 9, {1, 1, 1, 0, 1, 1}, true},
      {4, 6, 0, 9, {1, 1, 1, 0, 1, 1}, true},
      {5, 6, 0, 9, {0, 0, 0, 1, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    VArchiver in;
    ASSERT_TRUE(in.openMemoryRead(oldRecord(c.version, names)));
    PrinterExt p;
    p.getFrom(in);
    ASSERT_FALSE(in.failed()) << in.errorMessage();
    // Nothing may be left over: a reader that skipped a field of this version would stop short of
    // the end.
    EXPECT_TRUE(in.atEnd());
    const app::PrintOptions& o = p.options();
    EXPECT_EQ(o.chartsPerPage, c.chartsPerPage);
    for (int16_t v : {o.batchOptionA, o.singleOptionA, o.batchOptionB, o.singleOptionB, o.batchBlackWhite,
                      o.singleBlackWhite})
      EXPECT_EQ(v, c.options);
    EXPECT_EQ(o.batchEntry, c.entry);
    EXPECT_EQ(o.extraValue, c.version >= 3 ? 8 : 5);
    const std::array<int16_t, 6> flags{o.singleSystemTestPages, o.singleChart, o.singleThird,
                                       o.batchSystemTestPages,  o.batchChart,  o.batchThird};
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(p.devNames(PRINT_SINGLE) != nullptr, c.names);
  }
  // A version this program does not know is refused.
  VArchiver in;
  // Apart from its number this record is laid out like version 5, so the refusal rests on the
  // number alone.
  ASSERT_TRUE(in.openMemoryRead(oldRecord(6, names)));
  PrinterExt p;
  p.getFrom(in);
  EXPECT_TRUE(in.failed());
}

TEST_F(PrinterArchive, ADeviceModeTooLargeIsWrittenAsNone) {
  PrinterExt p;
  // A block whose header says 2100 bytes (the fixed part and 2036 extra).
  std::vector<uint8_t> big = app::DevMode{}.encode();
  big.resize(2100, 'x');
  // The extra length is stored low byte first: 2036 is 0x07F4, so byte 34 gets 0xF4 and byte 35
  // gets 0x07.
  big[34] = static_cast<uint8_t>((2100 - app::kDevModeSize) & 0xFF);
  big[35] = static_cast<uint8_t>((2100 - app::kDevModeSize) >> 8);
  big.back() = 0;
  p.setSetup(PRINT_BATCH, app::newBlock(big), app::newBlock(app::DevNames{"ZEVPRINT", "PDF", "FILE:"}.encode()));
  // A stored length of 0 is what makes the record say that there is no device mode.
  EXPECT_EQ(app::storedDevModeLength(p.devMode(PRINT_BATCH)), 0u);

  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  p.putTo(out);
  ASSERT_TRUE(out.close());
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.bytes()));
  PrinterExt q;
  q.getFrom(in);
  ASSERT_FALSE(in.failed()) << in.errorMessage();
  EXPECT_EQ(q.devMode(PRINT_BATCH), nullptr);
  // The names follow the dropped mode in the record and still arrive whole, so the reader stayed
  // in step.
  EXPECT_EQ(bytesOf(q.devNames(PRINT_BATCH)), bytesOf(p.devNames(PRINT_BATCH)));
}

// Kept outside the function because the allocator is passed as a plain function pointer; a test
// resets it before use.
int allocations = 0;
HGLOBAL failFirstAllocation(UINT flags, SIZE_T bytes) { return ++allocations == 1 ? nullptr : GlobalAlloc(flags, bytes); }

// The batch device mode is the first block in the record, so it is the one whose allocation fails.
// Its bytes must still be passed over, or the three later blocks and the number after the printer
// would be read from the wrong place.
TEST_F(PrinterArchive, ABlockThatCannotBeAllocatedIsSkippedAndTheRestReadInPlace) {
  PrinterExt p;
  p.setOptions(unusualOptions());
  pdfSetup(p, PRINT_BATCH, "/tmp/batch.pdf");
  pdfSetup(p, PRINT_SINGLE, "/tmp/single.pdf");
  VArchiver out;
  ASSERT_TRUE(out.openMemoryWrite());
  out.putObject(&p);
  out << int32_t(0x5A5A);  // what follows the printer in its file
  ASSERT_TRUE(out.close());

  allocations = 0;
  PrinterExt::BlockAllocator old = PrinterExt::setBlockAllocator(&failFirstAllocation);
  VArchiver in;
  ASSERT_TRUE(in.openMemoryRead(out.bytes()));
  PrinterExt q;
  EXPECT_EQ(in.getObject(&q), &q);
  int32_t after = 0;
  in >> after;
  // Restored before the assertion below, which would leave the test early on a failure.
  PrinterExt::setBlockAllocator(old);
  ASSERT_FALSE(in.failed()) << in.errorMessage();
  EXPECT_EQ(after, 0x5A5A);
  EXPECT_EQ(q.options(), unusualOptions());
  EXPECT_EQ(q.devMode(PRINT_BATCH), nullptr);  // the block that could not be had
  EXPECT_EQ(bytesOf(q.devNames(PRINT_BATCH)), bytesOf(p.devNames(PRINT_BATCH)));
  EXPECT_EQ(bytesOf(q.devMode(PRINT_SINGLE)), bytesOf(p.devMode(PRINT_SINGLE)));
  EXPECT_EQ(bytesOf(q.devNames(PRINT_SINGLE)), bytesOf(p.devNames(PRINT_SINGLE)));
}

TEST_F(PrinterArchive, CopiesTakeFreshBlocksAndTheDefaultPrinterSplits) {
  // The default printer text of the Windows settings: blanks after commas
  // skipped, the port cut after its colon.
  WriteProfileString("windows", "Device", "PDF, ZEVPRINT,  FILE:extra");
  PrinterExt p;
  EXPECT_EQ(p.deviceName(), "PDF");
  EXPECT_EQ(p.portName(), "FILE:");
  pdfSetup(p, PRINT_SINGLE, "/tmp/x.pdf");
  p.setOptions(unusualOptions());
  PrinterExt q;
  q.copySettings(&p);
  EXPECT_EQ(q.options(), unusualOptions());
  // Different handles with equal bytes: each printer has its own block, so releasing one set-up
  // leaves the other usable.
  EXPECT_NE(q.devMode(PRINT_SINGLE), p.devMode(PRINT_SINGLE));
  EXPECT_EQ(bytesOf(q.devMode(PRINT_SINGLE)), bytesOf(p.devMode(PRINT_SINGLE)));
  q.copySettings(&q);  // itself: nothing
  EXPECT_EQ(q.options(), unusualOptions());

  // No default printer at all: a message and empty names.
  WriteProfileString("windows", "Device", nullptr);
  app::DefaultPrinterSource old = app::setDefaultPrinterSource([] { return std::string(); });
  boxes.clear();
  PrinterExt none;
  // Needed only while the constructor runs, so the old source returns before any check can end the
  // test.
  app::setDefaultPrinterSource(old);
  EXPECT_EQ(none.deviceName(), "");
  EXPECT_EQ(none.portName(), "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, app::idText(app::kIdsNoDefaultPrinter));
}

}  // namespace
