// The CompuTrac/MetaStock reader: the index, the template and the import.
#include <gtest/gtest.h>

#include "filters/ct_filter.h"
#include "filters/mbf.h"
#include "vendor_files.h"

namespace {

// Each test builds a folder "ct" with a "master" index and, for a security numbered n, a template
// Fn.DOP naming the fields and a data file Fn.DAT holding the records. One filter then reads the
// index through load() and answers by position in it, counted from 0. Position and file number are
// separate things: the entry's number names the files, while the queries and importTo() take the
// position.
class CtReaderTest : public FilterTest {
 protected:
  // The folder "ct" with the entries, their templates and data files.
  void writeFolder(const std::vector<fx::CtEntry>& entries) { tmp.write("ct/master", fx::ctMaster(entries, 9)); }
  // The length must equal the recordLength of the entry with the same number, since index and data
  // file are written separately. A test that wants them to disagree with the template sets them by
  // hand.
  void writeSecurity(int n, std::initializer_list<const char*> fields, uint8_t length,
                     const std::vector<std::vector<double>>& records) {
    tmp.write("ct/F" + std::to_string(n) + ".DOP", fx::ctTemplate(fields));
    tmp.write("ct/F" + std::to_string(n) + ".DAT", fx::ctData(length, records));
  }
  // To be called after the master is written and before any query or import. The path stays in a
  // member, as readIdx() gets its address.
  int32_t load() {
    folder = dir("ct");
    return filter.readIdx(&folder);
  }
  CtToZevFilter filter;
  VPathString folder;
};

fx::CtEntry entry(uint8_t n, const std::string& name, const std::string& symbol, char period = 'D',
                  uint8_t fields = 7) {
  fx::CtEntry e;
  e.number = n;
  e.name = name;
  e.symbol = symbol;
  e.period = period;
  e.fields = fields;
  // A field takes four bytes, so seven fields make 28 and five make 20. Tests of bad lengths
  // overwrite this afterwards.
  e.recordLength = static_cast<uint8_t>(fields * 4);
  // These dates need not match the data file. Tests with records of 2026 keep them, and an import
  // without dates still takes those records.
  e.first = 991227;
  e.last = 1000103;
  return e;
}

// Five weekdays from Monday 1999-12-27 to Monday 2000-01-03, in the two
// forms the files hold: YYMMDD before 2000, seven digits after.
const std::vector<std::vector<double>> kSevenFields = {
    {991227, 10.5, 11, 10, 10.75, 1000, 50},  {991228, 10.75, 12, 10.5, 11.5, 1200, 55},
    {991229, 11.5, 11.5, 11, 11.25, 900, 60}, {991230, 0, 12, 11, 32767, 0, 0},
    {1000103, 12, 13, 11.75, 12.5, 2000, 70},
};

TEST_F(CtReaderTest, ReadsTheIndexEntries) {
  // The file numbers 1, 7, 3, 4 differ from the positions 0 to 3, so mixing up the two shows. The
  // periods cover a small letter, which is read as a capital, and a blank and a NUL, which are
  // both read as 'D'.
  writeFolder({entry(1, "ACME CORP", "ACM"), entry(7, "SIXTEEN CHARS XY", "SIXTEENCHARSYMBL", 'w'),
               entry(3, "BLANK PERIOD", "BLK", ' '), entry(4, "NUL PERIOD", "NUL", '\0')});
  // Position 1 alone gets a data file; position 0 has none, so its record count further down is 0.
  writeSecurity(7, {"DATE", "OPEN", "HIGH", "LOW", "CLOSE", "VOL", "OI"}, 28, kSevenFields);
  ASSERT_EQ(load(), 4);
  EXPECT_EQ(filter.numOfSecurities(), 4);
  EXPECT_STREQ(filter.getSecName(0), "ACME CORP");
  EXPECT_STREQ(filter.getSecSymbol(0), "ACM");
  EXPECT_STREQ(filter.getSecName(1), "SIXTEEN CHARS XY") << "a name of 16 characters whole";
  EXPECT_STREQ(filter.getSecSymbol(1), "SIXTEENCHARSYMB") << "a symbol cut to 15";
  // The pointer is kept on purpose: the next call overwrites the same buffer, and the saved
  // pointer then reads "ACM". A caller that needs both texts must copy the first one before asking
  // for the second.
  const char* name = filter.getSecName(0);
  EXPECT_EQ(filter.getSecSymbol(0), name) << "one shared buffer";
  EXPECT_STREQ(name, "ACM");
  // Valid positions are 0 to 3. Outside them the texts are null and the period is 0.
  EXPECT_EQ(filter.getSecName(4), nullptr);
  EXPECT_EQ(filter.getSecSymbol(-1), nullptr);

  EXPECT_EQ(filter.period(0), 'D');
  EXPECT_EQ(filter.period(1), 'W');
  EXPECT_EQ(filter.period(2), 'D');
  EXPECT_EQ(filter.period(3), 'D');
  EXPECT_EQ(filter.period(9), 0);

  EXPECT_EQ(VPathString(filter.filename(1)).name(), "F7.DAT");
  EXPECT_EQ(filter.indexOfDatFile("F7.DAT"), 1);
  EXPECT_EQ(filter.indexOfDatFile("F3.DAT"), 2);
  EXPECT_EQ(filter.indexOfDatFile("7.DAT"), -1) << "looks for file number 0";
  EXPECT_EQ(filter.indexOfDatFile("F99.DAT"), -1);

  // The first date has to be checked before endDate() is called, because that call stores its
  // result in the same object and changes what begin points to.
  Date* begin = filter.beginDate(0);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->value, fx::day(1999, 12, 27));
  Date* end = filter.endDate(0);
  EXPECT_EQ(end, begin) << "one shared Date";
  EXPECT_EQ(end->value, fx::day(2000, 1, 3));

  EXPECT_EQ(filter.numberRecs(1), 5);
  EXPECT_EQ(filter.numberRecs(0), 0) << "no data file";
}

TEST_F(CtReaderTest, MissingOrUnreadableMaster) {
  // The three outcomes differ: no master at all gives 0, a master shorter than its 53-byte head
  // gives -1, and otherwise the result is the number of entries found.
  VPathString empty(dir());
  EXPECT_EQ(filter.readIdx(&empty), 0);
  tmp.write("bad/master", "short");
  VPathString bad(dir("bad"));
  EXPECT_EQ(filter.readIdx(&bad), -1);
  EXPECT_EQ(filter.numOfSecurities(), 0);
  // A count word beyond the file lists only the entries present.
  std::string master = fx::ctMaster({entry(1, "ONE", "ONE"), entry(2, "TWO", "TWO")}, 3);
  // Byte 0 is the low byte of the count, so the head now claims 40 entries where two follow. The
  // result is limited by the length of the file.
  master[0] = 40;
  tmp.write("ct/master", master);
  EXPECT_EQ(load(), 2);
}

TEST_F(CtReaderTest, ImportsEveryField) {
  // File number 2 at position 0: the import has to open F2.DAT, as the file name check below
  // confirms.
  writeFolder({entry(2, "ACME CORP", "ACM")});
  writeSecurity(2, {"DATE", "OPEN", "HIGH", "LOW", "CLOSE", "VOL", "OI"}, 28, kSevenFields);
  ASSERT_EQ(load(), 1);
  FakeSecurity s;
  ASSERT_EQ(filter.importTo(s.handle(), 0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(s.symbol, "ACM");
  EXPECT_EQ(s.name, "ACME CORP");
  // Friday 1999-12-31 is not in the data. With 17 records or fewer Monday to Friday are added
  // anyway, and the result 0x44 is also the character 'D'.
  EXPECT_EQ(s.period, 0x44) << "Monday to Friday";
  EXPECT_EQ(s.expandedTo, 5);
  ASSERT_EQ(s.records.size(), 5u);
  const PriceRecord& r0 = s.records[0];
  EXPECT_EQ(r0.date, fx::day(1999, 12, 27));
  EXPECT_EQ(r0.open, 10.5f);
  EXPECT_EQ(r0.high, 11.0f);
  EXPECT_EQ(r0.low, 10.0f);
  EXPECT_EQ(r0.close, 10.75f);
  EXPECT_EQ(r0.volume, 1000);
  EXPECT_EQ(r0.openInterest, 50);
  // 0.0 and 32767.0 are no price; a volume of 0 stays 0 (only prices are checked).
  const PriceRecord& r3 = s.records[3];
  EXPECT_EQ(r3.open, MISSING_VALUE_FLOAT);
  EXPECT_EQ(r3.close, MISSING_VALUE_FLOAT);
  EXPECT_EQ(r3.volume, 0);
  EXPECT_EQ(s.records[4].date, fx::day(2000, 1, 3));
  EXPECT_EQ(s.start, fx::day(1999, 12, 27));
  EXPECT_EQ(s.end, fx::day(2000, 1, 3));
  EXPECT_EQ(VPathString(s.fileName.c_str()).name(), "F2.DAT");
  // The flag follows from the "OI" field in the template; the five-field templates of a later test
  // leave it at 0.
  EXPECT_EQ(s.openInterestFlag, 1);
  EXPECT_EQ(s.status, 0);
}

TEST_F(CtReaderTest, ImportsBetweenTwoDatesWithoutMovingThem) {
  writeFolder({entry(1, "ACME", "ACM")});
  writeSecurity(1, {"DATE", "OPEN", "HIGH", "LOW", "CLOSE", "VOL", "OI"}, 28, kSevenFields);
  ASSERT_EQ(load(), 1);
  // A Saturday start would be moved to a trading day for the pad record.
  Date from(fx::day(1999, 12, 25));
  Date to(fx::day(1999, 12, 30));
  FakeSecurity s;
  // Both ends are included: of the five records, those of 27, 28, 29 and 30 December fall in the
  // range.
  ASSERT_EQ(filter.importTo(s.handle(), 0, &from, &to, 0), 1);
  ASSERT_EQ(s.records.size(), 4u);
  EXPECT_EQ(s.records.front().date, fx::day(1999, 12, 27));
  EXPECT_EQ(s.records.back().date, fx::day(1999, 12, 30));
  EXPECT_EQ(from.value, fx::day(1999, 12, 25)) << "the caller's Date stays";
  EXPECT_EQ(to.value, fx::day(1999, 12, 30));

  FakeSecurity later;
  Date from2(fx::day(1999, 12, 29)), to2(fx::day(2000, 1, 3));
  ASSERT_EQ(filter.importTo(later.handle(), 0, &from2, &to2, 0), 1);
  // 29 and 30 December and 3 January. The range crosses from six-digit to seven-digit dates, so
  // the comparison has to work on decoded dates, not on text.
  EXPECT_EQ(later.records.size(), 3u);

  // The end before the start: nothing, and the index's dates.
  FakeSecurity none;
  // An empty range is still a success: importTo() returns 1 with no record, and start and end come
  // from the index entry.
  ASSERT_EQ(filter.importTo(none.handle(), 0, &to, &from, 0), 1);
  EXPECT_TRUE(none.records.empty());
  EXPECT_EQ(none.start, fx::day(1999, 12, 27));
  EXPECT_EQ(none.end, fx::day(2000, 1, 3));
}

TEST_F(CtReaderTest, TemplatesDecideTheFieldsAndTheOpenInterestFlag) {
  const std::vector<std::vector<double>> five = {
      {1261214, 11, 9, 10, 100}, {1261215, 12, 10, 11, 200}, {1261216, 13, 11, 12, 300}};
  const std::vector<std::vector<double>> withOpen = {
      {1261214, 9.5, 11, 9, 10, 100}, {1261215, 10, 12, 10, 11, 200}, {1261216, 11, 13, 11, 12, 300}};
  // The field counts must agree with the templates below: five, six and five. The second entry has
  // six fields but no open interest, so the flag can't be derived from the count alone.
  writeFolder({entry(1, "NO OPEN", "NOP", 'D', 5), entry(2, "OPEN", "OPN", 'D', 6), entry(3, "DEFAULT", "DEF", 'D', 5)});
  writeSecurity(1, {"DATE", "HIGH", "LOW", "CLOSE", "VOL"}, 20, five);
  writeSecurity(2, {"DATE", "OPEN", "HIGH", "LOW", "CLOSE", "VOL"}, 24, withOpen);
  tmp.write("ct/F3.DAT", fx::ctData(20, five));  // no template: the default of five fields
  ASSERT_EQ(load(), 3);

  FakeSecurity a, b, c;
  ASSERT_EQ(filter.importTo(a.handle(), 0, nullptr, nullptr, 0), 1);
  ASSERT_EQ(a.records.size(), 3u);
  // A field that the template doesn't name is left missing instead of taking its neighbour's
  // value: high is still 11, the second number of the record.
  EXPECT_EQ(a.records[0].open, MISSING_VALUE_FLOAT);
  EXPECT_EQ(a.records[0].high, 11.0f);
  EXPECT_EQ(a.records[2].volume, 300);
  EXPECT_EQ(a.openInterestFlag, 0);

  ASSERT_EQ(filter.importTo(b.handle(), 1, nullptr, nullptr, 0), 1);
  EXPECT_EQ(b.records[0].open, 9.5f);
  EXPECT_EQ(b.openInterestFlag, 0) << "opens are no open interest";

  ASSERT_EQ(filter.importTo(c.handle(), 2, nullptr, nullptr, 0), 1);
  // Without a template the five fields are taken as date, high, low, close and volume, so the
  // fourth number, 11, is the close.
  EXPECT_EQ(c.records[1].close, 11.0f);
  // The filter holds the template of its latest import, here the default one used for the third
  // security.
  EXPECT_EQ(filter.fileTemplate().size(), 5u);
}

TEST_F(CtReaderTest, UnusableTemplatesAndEntries) {
  const std::vector<std::vector<double>> five = {{1261214, 11, 9, 10, 100}, {1261215, 12, 10, 11, 200}};
  fx::CtEntry shortRecords = entry(4, "SHORT", "SHT", 'D', 5);
  shortRecords.recordLength = 16;  // below four bytes a field
  fx::CtEntry longRecords = entry(5, "LONG", "LNG", 'D', 5);
  longRecords.recordLength = 200;  // beyond any record this code reads
  // Each entry fails for a reason of its own: no close, eleven names against five fields, five
  // names against six fields, 16 bytes where five fields need 20, 200-byte records, and the period
  // 'X'.
  writeFolder({entry(1, "NO CLOSE", "NCL", 'D', 4), entry(2, "ELEVEN", "ELV", 'D', 5), entry(3, "MISMATCH", "MIS", 'D', 6),
               shortRecords, longRecords, entry(6, "PERIOD", "PER", 'X', 5)});
  writeSecurity(1, {"DATE", "HIGH", "LOW", "VOL"}, 16, five);
  writeSecurity(2, {"DATE", "A", "B", "C", "D", "E", "F", "G", "H", "I", "CLOSE"}, 20, five);
  writeSecurity(3, {"DATE", "HIGH", "LOW", "CLOSE", "VOL"}, 24, five);
  writeSecurity(4, {"DATE", "HIGH", "LOW", "CLOSE", "VOL"}, 16, five);
  writeSecurity(5, {"DATE", "HIGH", "LOW", "CLOSE", "VOL"}, 200, five);
  writeSecurity(6, {"DATE", "HIGH", "LOW", "CLOSE", "VOL"}, 20, five);
  ASSERT_EQ(load(), 6);
  for (int16_t i = 0; i < 6; ++i) {
    FakeSecurity s;
    // A refusal gives 0 and adds no record. The position is printed on failure, as the six cases
    // share these two checks.
    EXPECT_EQ(filter.importTo(s.handle(), i, nullptr, nullptr, 0), 0) << i;
    EXPECT_TRUE(s.records.empty()) << i;
  }
  // Only the template without a close says so.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("contains NO closing price"), std::string::npos);
  EXPECT_NE(boxes[0].text.find("F1.DOP"), std::string::npos);
}

TEST_F(CtReaderTest, DetectsThePeriodOfDailyData) {
  // Saturdays only: 0x38 + the Saturday bit over more than 17 records, with
  // Monday to Friday added over 17 or fewer.
  auto saturdays = [](int n) {
    std::vector<std::vector<double>> recs;
    // 2026-01-03 is a Saturday and the step is seven days, so each further date is a Saturday too.
    for (DateValue d : fx::days(fx::day(2026, 1, 3), n, 7)) recs.push_back({fx::number(d), 11, 9, 10, 100});
    return recs;
  };
  writeFolder({entry(1, "SAT18", "S18", 'D', 5), entry(2, "SAT17", "S17", 'D', 5), entry(3, "ONE", "ONE", 'D', 5),
               entry(4, "WEEKLY", "WKL", 'W', 5)});
  // 18 and 17 records lie on the two sides of the limit; the data is otherwise alike.
  writeSecurity(1, {"DATE", "HIGH", "LOW", "CLOSE", "VOL"}, 20, saturdays(18));
  writeSecurity(2, {"DATE", "HIGH", "LOW", "CLOSE", "VOL"}, 20, saturdays(17));
  writeSecurity(3, {"DATE", "HIGH", "LOW", "CLOSE", "VOL"}, 20, saturdays(1));
  writeSecurity(4, {"DATE", "HIGH", "LOW", "CLOSE", "VOL"}, 20, saturdays(3));
  ASSERT_EQ(load(), 4);
  FakeSecurity a, b, c, d;
  ASSERT_EQ(filter.importTo(a.handle(), 0, nullptr, nullptr, 0), 1);
  // 0x38 + 2 = 0x3A, which makes 2 the Saturday bit.
  EXPECT_EQ(a.period, 0x3A);
  EXPECT_EQ(a.records.size(), 18u);
  ASSERT_EQ(filter.importTo(b.handle(), 1, nullptr, nullptr, 0), 1);
  // 0x7E - 0x3A = 0x44, the part added for Monday to Friday when there are too few records to rule
  // those days out.
  EXPECT_EQ(b.period, 0x7E);
  EXPECT_EQ(filter.importTo(c.handle(), 2, nullptr, nullptr, 0), 0) << "one record: period unknown";
  ASSERT_EQ(filter.importTo(d.handle(), 3, nullptr, nullptr, 0), 1);
  // The letter 'W' from the index is taken over, although these records also fall on Saturdays.
  EXPECT_EQ(d.period, 'W');
}

TEST_F(CtReaderTest, RefusedRecordsAndTheRecordLimit) {
  // Record 3 goes back in time.
  const std::vector<std::vector<double>> recs = {
      {1261214, 11, 9, 10, 100}, {1261215, 12, 10, 11, 200}, {1261211, 12, 10, 11, 200}, {1261216, 13, 11, 12, 300}};
  writeFolder({entry(1, "ACME", "ACM", 'D', 5)});
  writeSecurity(1, {"DATE", "HIGH", "LOW", "CLOSE", "VOL"}, 20, recs);
  ASSERT_EQ(load(), 1);

  // Messages off: no box, the bit, the rest loaded.
  CtToZevFilter::displayErrMsgs(0);
  FakeSecurity quiet;
  ASSERT_EQ(filter.importTo(quiet.handle(), 0, nullptr, nullptr, 0), 1);
  EXPECT_TRUE(boxes.empty());
  // Records 1, 2 and 4 are loaded. The refused one, dated 2026-12-11, lies before its predecessor
  // of 2026-12-15.
  EXPECT_EQ(quiet.records.size(), 3u);
  // Bit 1 tells the caller that a record was refused, even though the import reports success and
  // shows nothing.
  EXPECT_EQ(quiet.status, 1);

  // Messages on: the box names the security and the record; No stops.
  CtToZevFilter::displayErrMsgs(1);
  answer = 7;  // IDNO
  FakeSecurity asked;
  asked.name = "ACME";
  asked.status = 0x10;
  ASSERT_EQ(filter.importTo(asked.handle(), 0, nullptr, nullptr, 0), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("'ACME'"), std::string::npos);
  EXPECT_NE(boxes[0].text.find("record #3"), std::string::npos);
  // After No the loading ends at the refused record, so the fourth, which is in order, is not
  // loaded either. The two before it are kept.
  EXPECT_EQ(asked.records.size(), 2u);
  EXPECT_EQ(asked.status, 0x11) << "other bits stay";

  // The record limit stops at once and marks the Security.
  boxes.clear();
  FakeSecurity full;
  // Room for two records, so the third, which is also the one out of order, meets the limit.
  full.limit = 2;
  ASSERT_EQ(filter.importTo(full.handle(), 0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(full.records.size(), 2u);
  // Bit 2 alone: the limit ends the import before record 3 can be refused for its date, which
  // would have set bit 1 as well.
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.start, fx::day(2026, 12, 14));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("exceeds Max Size"), std::string::npos);
}

TEST_F(CtReaderTest, ReadsFoldersOfOtherProgramsWithSevenDigitDates) {
  // Another program's folder, byte by byte: dates as (year - 1900) * 10000
  // + month * 100 + day: 1000103 is 2000-01-03, 1261216 is 2026-12-16.
  std::string master;
  // The explicit lengths are needed because the literals contain NUL bytes, at which a plain C
  // string would end. 3 + 50 bytes make up the 53-byte head.
  master += std::string("\x01\x00\x02", 3) + std::string(50, '\0');
  std::string e;
  e += std::string("\x05\x00\x00\x14\x05\x00\x00", 7);  // file 5, 20-byte records, 5 fields
  e += "OTHER PROGRAM   ";
  e += std::string("\x00\x01", 2);
  e += std::string("\x70\x2A\x74\x94", 4);  // 1000103
  e += std::string("\x00\xF5\x19\x95", 4);  // 1261216
  e += "D";
  e += std::string("\x00\x00", 2);
  e += "OTHR            ";
  e += std::string(1, '\0');
  // Guards the hand-made layout: 7 + 16 + 2 + 4 + 4 + 1 + 2 + 16 + 1 = 53. A byte too many or too
  // few would shift the fields behind it.
  ASSERT_EQ(e.size(), 53u);
  tmp.write("ct/master", master + e);
  tmp.write("ct/F5.DOP", "\"DATE\",0,0\r\n\"HIGH\",3,0\r\n\"LOW\",3,0\r\n\"CLOSE\",3,0\r\n\"VOL\",0,0\r\n");
  // The data file begins with a head as long as one record, here 4 + 16 = 20 bytes. Its word at
  // byte 2 is one more than the number of records: 3 for the two that follow.
  std::string dat = std::string("\x00\x00\x03\x00", 4) + std::string(16, ' ');
  // 2000-01-03: high 2.5, low 1.0, close 2.0, volume 10
  dat += std::string("\x70\x2A\x74\x94", 4) + std::string("\x00\x00\x20\x82", 4) + std::string("\x00\x00\x00\x81", 4) +
         std::string("\x00\x00\x00\x82", 4) + std::string("\x00\x00\x20\x84", 4);
  // 2026-12-16: high 10, low 0.5, close 1.0, volume 1
  dat += std::string("\x00\xF5\x19\x95", 4) + std::string("\x00\x00\x20\x84", 4) + std::string("\x00\x00\x00\x80", 4) +
         std::string("\x00\x00\x00\x81", 4) + std::string("\x00\x00\x00\x81", 4);
  tmp.write("ct/F5.DAT", dat);
  // Ties the helper to the bytes written out here. The other tests build their input with the
  // helper, so an error shared by helper and reader would go unnoticed there.
  ASSERT_EQ(fx::mbf(1000103), std::string("\x70\x2A\x74\x94", 4));

  ASSERT_EQ(load(), 1);
  EXPECT_EQ(filter.beginDate(0)->value, fx::day(2000, 1, 3));
  EXPECT_EQ(filter.endDate(0)->value, fx::day(2026, 12, 16));
  FakeSecurity s;
  // The end lies after the last record, so the range limits nothing and both records are expected
  // despite the 26 years between them.
  Date from(fx::day(2000, 1, 3)), to(fx::day(2026, 12, 31));
  ASSERT_EQ(filter.importTo(s.handle(), 0, &from, &to, 0), 1);
  ASSERT_EQ(s.records.size(), 2u);
  EXPECT_EQ(s.records[0].date, fx::day(2000, 1, 3));
  EXPECT_EQ(s.records[0].high, 2.5f);
  EXPECT_EQ(s.records[0].low, 1.0f);
  EXPECT_EQ(s.records[0].close, 2.0f);
  EXPECT_EQ(s.records[0].volume, 10);
  EXPECT_EQ(s.records[1].date, fx::day(2026, 12, 16));
  EXPECT_EQ(s.records[1].low, 0.5f);
  EXPECT_EQ(s.status, 0) << "no record refused";
}

}  // namespace
