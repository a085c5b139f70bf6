// Writes the seed inputs of the fuzz targets into <folder>/<target>/, each
// made with the project's own writers: fuzz_seeds <folder>. A seed is the
// target's leading selector bytes and then the file (or the packed folder,
// fuzz_input.h) that the writer made.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Net/ClientUtils.h"
#include "Net/NetCompress.h"
#include "Net/NetMessages.h"
#include "calendar/dateconv.h"
#include "filters/ct_filter.h"
#include "filters/mbf.h"
#include "fuzz/support/fuzz_input.h"
#include "platform/mfc/afx_archive.h"
#include "platform/mfc/afx_coll.h"
#include "platform/mfc/afx_file.h"
#include "platform/storage/storage.h"
#include "platform/vcl/varchiver.h"
#include "platform/vcl/vcollection.h"
#include "platform/vcl/vdictionary.h"
#include "platform/vcl/vstring.h"
#include "platform/win32/profile.h"
#include "platform/win32/registry.h"
#include "secdb/access/security_access_functions.h"
#include "secdb/list/securitylist.h"
#include "secdb/security.h"

namespace fs = std::filesystem;

namespace {

// Builds sample files in scratch folders or in memory, one group of formats after another, and
// passes their bytes to seed, which stores them below out and counts them in written. Folder
// formats are packed into one string first, while single files are read back whole. The selector
// bytes put in front have to match what each target takes from the start of its input, so a change
// to a target's leading bytes needs the same change here. main installs the security access table
// before the first group and clears it after the last.
fs::path out;
int written = 0;

// The target's folder is made on demand, and a seed of the same name is overwritten. Both strings
// are written by their length and in binary mode, so zero bytes and line ends arrive unchanged.
void seed(const std::string& target, const std::string& name, const std::string& prefix, const std::string& bytes) {
  fs::create_directories(out / target);
  std::ofstream(out / target / name, std::ios::binary) << prefix << bytes;
  ++written;
}

// A file that cannot be opened gives an empty string, not an error.
std::string fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A fresh empty folder under the scratch folder.
fs::path folder(const std::string& name) {
  const fs::path p = zevfuzz::scratch() / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// ---- securities ----------------------------------------------------------------

DateValue weekday(int k) {
  // Counts in weeks of five days: k = 3 gives p = 4, so Friday the 5th, and k = 4 gives p = 5, so
  // one week and no days, Monday the 8th. k = 0 is Tuesday the 2nd.
  const int p = k + 1;  // Monday the 1st of January 2024 is weekday 0
  return dateValueAtNoon(1, 1, 2024) + DateValue((p / 5) * 7 + p % 5) * DateValue(SECONDS_PER_DAY);
}

// A daily security of n records from the 2nd of January 2024; without
// highs and lows when closesOnly.
void fill(Security& s, int n, const char* symbol, bool closesOnly = false) {
  s.symbol = symbol;
  s.name = std::string("Name of ") + symbol;
  s.storedPeriod = s.period = MASK_WEEKDAYS;
  for (int k = 0; k < n; ++k) {
    PriceRecord r;
    r.date = weekday(k);
    r.close = 100.0f + float(k);
    r.high = closesOnly ? MISSING_VALUE_FLOAT : r.close + 1;
    r.low = closesOnly ? MISSING_VALUE_FLOAT : r.close - 1;
    // closesOnly leaves out the open as well, so of the four prices just the close remains.
    r.open = closesOnly ? MISSING_VALUE_FLOAT : r.close - 0.5f;
    r.volume = 1000 + k;
    // Records 0, 3, 6 and 9 carry their own index as open interest and the others have it missing,
    // so both cases appear in one file.
    r.openInterest = k % 3 ? MISSING_VALUE : k;
    s.putRec(s.recordCount, r);
  }
  s.expandTo(n);
}

// The object stays the caller's, who may keep it on the stack. The archive is closed before its
// bytes are taken.
std::string archiveOf(VObject& o) {
  VArchiver a;
  a.openMemoryWrite();
  a.putObject(&o);
  a.close();
  return str(a.bytes());
}

// Stores each sample security under the ways the price file target can open it. The prefixes are
// three bytes, the way and the two range bytes, and are built with an explicit length because a
// zero would otherwise end the literal.
void priceFiles() {
  struct Case {
    const char* name;
    int records;
    bool closesOnly;
    int16_t storeForm;
  } cases[] = {{"daily", 12, false, 4}, {"closes", 5, true, 4}, {"short", 8, false, 2}, {"empty", 0, false, 4}};
  for (const Case& c : cases) {
    Security s;
    fill(s, c.records, "IBM", c.closesOnly);
    s.storeForm = c.storeForm;
    const std::string bytes = archiveOf(s);
    // Whole, a range inside the records, the header, placeholders.
    seed("pricefile", std::string(c.name) + "-whole", std::string("\0\0\0", 3), bytes);
    // Way 1 loads a range: 3 days after the 1st of January is the 4th, and 5 more is the 9th. Of
    // the weekdays written by fill, the 4th, 5th, 8th and 9th lie inside.
    seed("pricefile", std::string(c.name) + "-range", std::string("\x01\x03\x05", 3), bytes);
    seed("pricefile", std::string(c.name) + "-header", std::string("\x02\0\0", 3), bytes);
    // 0x33 is 51, and 51 % 4 = 3 picks the target's default branch, while 0x33 >> 4 = 3 is the
    // number it passes for placeholders.
    seed("pricefile", std::string(c.name) + "-placeholders", std::string("\x33\0\0", 3), bytes);
    // Just the "daily" case has 12 records, so the seeds below are made once and not overwritten
    // by later cases.
    if (c.records == 12) {
      // The leading zero is even, which sends the archive target to the class library's reader.
      seed("archive", "security", std::string(1, '\0'), bytes);
      // A file that is not a price file, and one of a newer version.
      std::string wrong = bytes;
      const std::string tag("\x21\x11\x78\x87", 4);
      // If the four bytes are not found, the file is stored unchanged under this name, so a change
      // of the tag in the format has to be followed here.
      if (size_t at = wrong.find(tag); at != std::string::npos) wrong[at] = 0x22;
      seed("pricefile", "not-a-price-file", std::string("\0\0\0", 3), wrong);
      std::string newer = bytes;
      // The pattern is the letter L and 24 as a four-byte number, low byte first. Replacing the
      // byte after the L turns 24 into 25. The length of 5 keeps the zeros in the pattern.
      const std::string version("L\x18\0\0\0", 5);
      if (size_t at = newer.find(version); at != std::string::npos) newer[at + 1] = 25;
      seed("pricefile", "newer-version", std::string("\0\0\0", 3), newer);
    }
  }
}

// The steps work on one folder in sequence: the index is written, damaged, put back, followed by a
// journal and finally removed. Moving a step changes what the later seeds contain.
void indexFolders() {
  const fs::path dir = folder("index");
  {
    SecurityList list(dir.c_str(), FORMAT_OWN);
    list.readIndex(nullptr);
    const char* symbols[] = {"IBM", "MSFT", "AAPL"};
    for (int k = 0; k < 3; ++k) {
      Security s;
      // The three securities get 6, 7 and 8 records, so their files differ in length.
      fill(s, 6 + k, symbols[k]);
      s.filePath = (dir / (std::string(symbols[k]) + ".SEC")).string();
      s.save(&list);
    }
    list.writeIndex(0);
  }
  seed("index", "indexed", "", zevfuzz::pack(dir));
  // The damaged indexes of the list's tests: an older version, a count that
  // disagrees with the size, an order that names an entry twice, short and
  // repeated journal lines.
  {
    const std::string index = fileBytes(dir / INDEX_FILE_NAME);
    // Writes the given index, and a journal unless it is empty, then packs the folder with the
    // price files as they are. The journal is deleted afterwards so that it is not packed with the
    // next variant.
    auto variant = [&](const std::string& name, std::string bytes, const std::string& journal) {
      std::ofstream(dir / INDEX_FILE_NAME, std::ios::binary) << bytes;
      if (!journal.empty()) std::ofstream(dir / JOURNAL_FILE_NAME, std::ios::binary) << journal;
      seed("index", name, "", zevfuzz::pack(dir));
      fs::remove(dir / JOURNAL_FILE_NAME);
    };
    std::string older = index;
    older[4] = 17;
    variant("older-version", older, "");
    variant("count-and-size-disagree", index.substr(0, index.size() - 4), "");
    std::string twice = index;
    // Copies the last but one four-byte number over the last, so an order of a, b, c becomes a, b,
    // b with the size unchanged.
    if (twice.size() >= 8) twice.replace(twice.size() - 4, 4, twice.substr(twice.size() - 8, 4));
    variant("order-names-an-entry-twice", twice, "");
    // Holds a name cut short, a blank line, the same addition twice, a removal, and an addition of
    // "gone.SEC", for which the folder has no file.
    variant("journal-lines", index, "D a.SE\r\n  \r\nA IBM.SEC\r\nA IBM.SEC\r\nD MSFT.SEC\r\nA gone.SEC\r\n");
    // The next step opens this folder as a sound list, so the undamaged index goes back first.
    std::ofstream(dir / INDEX_FILE_NAME, std::ios::binary) << index;
  }
  // The same with a journal of changes since the index was written.
  {
    SecurityList list(dir.c_str(), FORMAT_OWN);
    list.readIndex(nullptr);
    Security s;
    fill(s, 4, "ORCL");
    s.filePath = (dir / "ORCL.SEC").string();
    // writeIndex is not called after this, so the index on disk still lists the first three
    // securities and the later changes have to come from the journal.
    s.save(&list);
    list.journal((dir / "MSFT.SEC").string().c_str(), 'D');
  }
  seed("index", "journal", "", zevfuzz::pack(dir));
  // No index: the folder is scanned.
  fs::remove(dir / INDEX_FILE_NAME);
  // With the journal gone too, the price files are what is left to build the list from.
  fs::remove(dir / JOURNAL_FILE_NAME);
  seed("index", "scan", "", zevfuzz::pack(dir));
}

// ---- the vendors' folders --------------------------------------------------------

void vendorFolders() {
  // The CompuTrac folder is made by the project's own filter: addCtSecurity fills in the path of
  // the data file, which updateCtFile then needs, so the second call is made just when the first
  // reports CT_ADDED.
  const fs::path dir = folder("ct");
  CtToZevFilter filter;
  VPathString where(dir.c_str());
  for (const char* symbol : {"IBM", "MSFT"}) {
    Security s;
    fill(s, 10, symbol);
    VPathString data;
    if (filter.addCtSecurity(&s, &where, &data) == CT_ADDED) filter.updateCtFile(&s, &data);
  }
  // The first byte picks the format (CompuTrac/MetaStock), the next two a range.
  seed("vendor", "ct", std::string("\0\x01\x03", 3), zevfuzz::pack(dir));
  // The same folder again under selector 5 and an empty range, so its files are also read under
  // another selector than their own.
  seed("vendor", "ct-as-others", std::string("\x05\0\0", 3), zevfuzz::pack(dir));

  // The other vendors have no writer here: their folders as their readers'
  // tests lay them out.
  auto put = [](const fs::path& at, const std::string& bytes) {
    // Some names contain a subfolder, such as "A/AA.NDX", which must exist before the file can be
    // opened.
    fs::create_directories(at.parent_path());
    std::ofstream(at, std::ios::binary) << bytes;
  };
  // Gives the four bytes of a single. Dates such as 1261214 stay exact, as they are below 2^24.
  // The explicit length keeps zero bytes in the string.
  auto mbf = [](double v) {
    uint32_t m = 0;
    kadmos::floatToMbf(float(v), &m);
    uint8_t b[4];
    kadmos::writeMbfBytes(b, m);
    return std::string(reinterpret_cast<char*>(b), 4);
  };
  // Low byte first: 1000 is 0x03E8 and becomes E8 03.
  auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  // Adds n blanks and cuts to n, so one expression both pads and shortens: "IBM" with 6 gets three
  // blanks.
  auto fixed = [](const std::string& t, size_t n) { return (t + std::string(n, ' ')).substr(0, n); };
  {
    // TeleChart: "BASENAME" lists the data files, each a 48-byte header and
    // records of date, high, low, close, volume, open (and open interest).
    const fs::path tc = folder("tc");
    put(tc / "BASENAME", "2\r\nAA\r\nBB\r\n");
    put(tc / "TC2000.HDR", "");
    for (auto [file, digit] : {std::pair{"A/AA.NDX", '6'}, {"B/BB.NDX", '7'}}) {
      std::string d(48, ' ');
      d.replace(0, 22, fixed(std::string("NAME OF ") + file, 22));
      // This digit is the count of numbers in a record: '6' goes with 24-byte records and '7' with
      // 28-byte ones, which have open interest at the end. It must agree with the loop below.
      d[26] = digit;
      for (int k = 0; k < 5; ++k) {
        std::string r = mbf(1261214 + k) + mbf(11 + k) + mbf(9 + k) + mbf(10 + k) + mbf(100 * k) + mbf(9.5 + k);
        if (digit == '7') r += mbf(k);
        d += r;
      }
      put(tc / file, d);
    }
    seed("vendor", "tc", std::string("\x01\x02\x04", 3), zevfuzz::pack(tc));
  }
  {
    // CSI: "qmaster" records of 64 bytes ending in "9999", data files
    // f<nnn>.DTA of a 32-byte header and 32-byte records.
    const fs::path csi = folder("csi");
    // Fields are placed by offset in 64 blanks. Each replacement is as long as what it replaces,
    // because a longer or shorter one would move the fields behind it.
    auto entry = [&](const std::string& name, char period, const std::string& symbol) {
      std::string r(64, ' ');
      r.replace(4, 20, fixed(name, 20));
      r[24] = period;
      r.replace(29, 2, fixed("-1", 2));
      r.replace(45, 6, fixed(symbol, 6));
      r[51] = '0';
      return r;
    };
    // The closing "9999" is filled up with 60 blanks, so the end mark takes a whole 64-byte record
    // like the entries.
    put(csi / "qmaster", entry("IBM DAILY", 'D', "IBM") + entry("KO WEEKLY", 'W', "KO") + "9999" + std::string(60, ' '));
    for (int f = 1; f <= 2; ++f) {
      std::string d = mbf(5) + std::string(12, '\0') + mbf(1240102) + mbf(1240108);
      // The fields above take 24 bytes (4 + 12 + 4 + 4), and zeros fill the header up to 32.
      d.resize(32, '\0');
      for (int k = 0; k < 5; ++k) {
        std::string r = mbf(1240102 + k) + std::string(1, '\0') + u16(1000 + k) + u16(1010 + k) + u16(990 + k) +
                        u16(1005 + k) + std::string(4, '\0') + u16(500) + std::string(1, '\0') + u16(0) +
                        std::string(1, '\0');
        // The fields come to 23 bytes, and zeros fill up the rest of the fixed record length.
        r.resize(32, '\0');
        d += r;
      }
      put(csi / ("f00" + std::to_string(f) + ".DTA"), d);
    }
    seed("vendor", "csi", std::string("\x02\x01\x02", 3), zevfuzz::pack(csi));
  }
  {
    // AIQ: "TICLIST.DAT" records of 128 bytes, data files <symbol>.DTA of a
    // 1024-byte header and 16-byte records of three-byte prices and volume.
    const fs::path aiq = folder("aiq");
    // The symbol starts at 0, the name at 8 and the first day, written as text, at 56. What is not
    // set stays zero, which ends each text.
    auto ticker = [](const std::string& symbol, const std::string& name, const std::string& firstDay) {
      std::string r(128, '\0');
      r.replace(0, symbol.size(), symbol);
      r.replace(8, name.size(), name);
      r[44] = 'D';
      r.replace(56, firstDay.size(), firstDay);
      return r;
    };
    put(aiq / "TICLIST.DAT", ticker("ACM", "ACME", "5") + ticker("IBM", "INTL BUSINESS MACH", "12"));
    for (const char* symbol : {"ACM", "IBM"}) {
      std::string d(1024, '\0');
      for (int k = 0; k < 7; ++k) {
        std::string r;
        // Each number is stored as its three low bytes, low byte first: 10 | 50 << 16 becomes 0A
        // 00 32. Five of them make 15 bytes, and the resize below adds the sixteenth.
        for (uint32_t v : {10u | 0u << 16, 11u, 9u, 10u | 50u << 16, 100u + k})
          r += std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF)};
        r.resize(16, '\0');
        d += r;
      }
      put(aiq / (std::string(symbol) + ".DTA"), d);
    }
    seed("vendor", "aiq", std::string("\x03\x00\x05", 3), zevfuzz::pack(aiq));
  }
}

// ---- archives --------------------------------------------------------------------

void archives() {
  {
    VOrdCollect c;
    c.add(new VString("one"));
    c.add(new VString("two"));
    auto* inner = new VOrdCollect;
    inner->add(new VString("three"));
    c.add(inner);
    seed("archive", "collection", std::string(1, '\0'), archiveOf(c));
    // The inner collection is emptied first, while the outer one still holds it. archiveOf has
    // written the objects but not taken them over.
    inner->freeContents();
    c.freeContents();
  }
  {
    VDictionary d;
    d.atKeyPut(new VString("key"), new VString("value"));
    d.atKeyPut(new VString("date"), new Date(weekday(3)));
    seed("archive", "dictionary", std::string(1, '\0'), archiveOf(d));
    d.freeContents();
  }
  {
    // The file outlives the inner scope, so the archive is finished and destroyed before the bytes
    // are read back.
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store);
      CObArray a;
      auto* names = new CStringArray;
      names->Add("one");
      names->Add("two");
      auto* map = new CMapStringToString;
      map->SetAt("key", "value");
      auto* words = new CDWordArray;
      words->Add(7);
      a.Add(names);
      a.Add(map);
      a.Add(words);
      // The framework stores an object that it has already written as a reference to the first
      // copy, so reading gives the same pointer twice. That is why names is deleted just once
      // below.
      a.Add(names);  // a reference back
      ar.WriteObject(&a);
      CObList l;
      l.AddTail(new CStringList);
      ar.WriteObject(&l);
      // Closing flushes the archive's buffer into the file; before that, the length taken below
      // could be too short.
      ar.Close();
      delete names;
      delete map;
      delete words;
      // CObArray and CObList hold plain pointers and do not delete their elements, so this is done
      // by hand.
      delete l.GetHead();
    }
    const UINT n = UINT(file.GetLength());
    std::string bytes(n, '\0');
    // Writing has left the position at the end, so the read has to start from the beginning again.
    file.SeekToBegin();
    file.Read(bytes.data(), n);
    seed("archive", "framework", std::string(1, '\x01'), bytes);
  }
}

// ---- compound files, profiles, the registry ----------------------------------------

void storages() {
  // If the compound file cannot be created, this group makes no seeds and the program goes on with
  // the next.
  const fs::path path = folder("storage") / "ticks.stg";
  IStorage* root = nullptr;
  if (FAILED(StgCreateDocfile(platform::storage::widen(path.string()).c_str(),
                              STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, &root)))
    return;
  auto stream = [](IStorage* st, const char16_t* name, const std::string& bytes) {
    IStream* s = nullptr;
    if (SUCCEEDED(st->CreateStream(name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s))) {
      ULONG n = 0;
      s->Write(bytes.data(), ULONG(bytes.size()), &n);
      s->Release();
    }
  };
  stream(root, u"IBM", std::string(300, 'x'));
  IStorage* sub = nullptr;
  if (SUCCEEDED(root->CreateStorage(u"minutes", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub))) {
    // The two streams fall on either side of the format's 4096-byte limit: 300 bytes go into the
    // mini stream, and 5000 bytes get sectors of their own.
    stream(sub, u"MSFT", std::string(5000, 'y'));
    sub->Commit(STGC_DEFAULT);
    sub->Release();
  }
  root->Commit(STGC_DEFAULT);
  // The root was opened for exclusive use, so it is released before the file is read below. The
  // inner storage was committed and released before it.
  root->Release();
  for (char way : {'\0', '\x01', '\x06'}) seed("storage", std::string("docfile-") + char('0' + way), std::string(1, way), fileBytes(path));
}

void profiles() {
  const fs::path ini = folder("profile") / "KASTELON.INI";
  WritePrivateProfileString("Zev", "DataDir", "C:\\ZEV\\DATA", ini.c_str());
  WritePrivateProfileString("Zev", "Count", "12", ini.c_str());
  // The quotes are part of the stored text. GetPrivateProfileString strips a matching pair around
  // a value, so this line reaches that step.
  WritePrivateProfileString("Print", "Header", "\"quoted\"", ini.c_str());
  seed("profile", "ini", std::string(1, '\0'), fileBytes(ini));
  // 0x08 is even, so it is read as a profile, and 0x08 >> 1 = 4 gives the reader a size of 5, too
  // small for these lines.
  seed("profile", "ini-small", std::string(1, '\x08'), fileBytes(ini));
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Brevant\\RealTime", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) == ERROR_SUCCESS) {
    const char* text = "Client.DLL";
    // The size counts the ending zero: ten characters and one more.
    RegSetValueEx(key, "RealTime DLL", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 11);
    const DWORD three = 3;
    RegSetValueEx(key, "DispStyle0", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), 4);
    const BYTE rect[8] = {10, 0, 0, 0, 20, 0, 0, 0};
    RegSetValueEx(key, "Rect", 0, REG_BINARY, rect, 8);
    RegCloseKey(key);
  }
  // The registry functions keep their data in this file, so it is read after the key has been
  // closed.
  seed("profile", "registry", std::string(1, '\x01'), fileBytes(std::getenv("ZEV_REGISTRY_FILE")));
}

// ---- the wire --------------------------------------------------------------------

void wire() {
  using namespace netmsg;
  // The accepted logon must stay first, because m[0] is put in front of the seeds below.
  std::vector<std::vector<uint8_t>> m;
  {
    Writer w(LogonAccepted);
    w.u32(1).u32(0).u32(0);
    m.push_back(w.finish());
  }
  {
    std::vector<uint8_t> fields;
    putNumberField(fields, 1, 42);
    putTextField(fields, 2, "IBM");
    putFloatField(fields, 3, 101.5f);
    // A zero byte ends the list of fields. The same list serves the property table and the three
    // replies below.
    fields.push_back(0);
    Writer w(PropertyTable);
    w.raw(fields.data(), fields.size());
    m.push_back(w.finish());
    // Quotes for request 5, a list for request 6, a ranked list for 4.
    for (auto [type, id] : {std::pair{QuoteUpdates, 5u}, {ListReply, 6u}, {ListReply, 4u}}) {
      Writer q(type);
      q.u32(id).u32(1);
      q.raw(fields.data(), fields.size());
      m.push_back(q.finish());
    }
  }
  {
    Writer w(EodRecords);  // request 1: two records
    // The count has to match the number of records written after it. The other messages here
    // follow the same rule, such as TickBars with 2 and zeros for two records.
    w.u32(1).u32(2);
    for (int k = 0; k < 2; ++k) w.u32(weekday(k)).u32(100).f32(1).f32(2).f32(3).f32(4).u32(0);
    m.push_back(w.finish());
  }
  {
    Writer w(Headlines);  // request 2
    w.u32(2).u32(1).u32(77).u8(1).text("A headline").text("").u32(0).u32(0);
    m.push_back(w.finish());
  }
  {
    Writer w(Story);  // request 3
    w.u32(3).u32(0).u32(1).text("The story.");
    m.push_back(w.finish());
  }
  {
    Writer w(SessionInfo);  // request 7
    w.u32(7).u32(0).zeros(kSessionInfoSize).u32(1).zeros(kHolidayEntrySize);
    m.push_back(w.finish());
  }
  {
    Writer w(TickBars);  // request 8
    w.u32(8).u16(1).u32(2).zeros(2 * kTickRecordSize);
    m.push_back(w.finish());
  }
  {
    Writer w(RequestsEnded);
    w.u32(1).u32(8).u32(0);
    m.push_back(w.finish());
  }
  {
    Writer w(EodCounter);
    w.u32(1);
    m.push_back(w.finish());
  }
  {
    Writer w(Broadcast);
    w.u32(9).u8(0).u8(0).text("Server going down");
    m.push_back(w.finish());
  }
  {
    Writer w(SecurityChanges);
    w.u32(100).u32(1).zeros(kSecChangeSize);
    m.push_back(w.finish());
  }
  {
    Writer w(ServerTime);
    w.u32(12345);
    m.push_back(w.finish());
  }
  {
    Writer w(KeepAliveParams);
    w.u16(30).u16(90);
    m.push_back(w.finish());
  }
  {
    Writer w(Entitlements);
    w.u32(1).u32(0);
    m.push_back(w.finish());
  }
  {
    Writer w(ExchangeTable);
    w.u32(0);
    m.push_back(w.finish());
  }
  {
    Writer w(LogonRefused);
    w.u32(3).text("Wrong password");
    m.push_back(w.finish());
  }
  {
    Writer w(Logoff);
    w.u32(0).u32(0);
    m.push_back(w.finish());
  }
  // The malformed bodies of the dispatch tests, for the quotes request.
  auto body = [](uint16_t type, std::vector<uint8_t> bytes) {
    return Writer(type).raw(bytes.data(), bytes.size()).finish();
  };
  auto le = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const uint32_t id = 5;
  // Some bodies announce more than they hold: the one of type 100 carries 1000000 with four bytes
  // after it. Others stop early, such as the text 'a', 'b' without an ending zero in type 102, or
  // the bare four bytes of type 109.
  const std::vector<std::vector<uint8_t>> malformed = {
      body(103, cat({le(1), le(id), {40, 1, 2, 'x', 0}})),
      body(103, cat({le(1), le(id), {5, 1, 2, 'x', 0}})),
      body(103, cat({le(1000), le(id), {0}})),
      body(103, cat({le(1), le(id), {5, 1, 2, 'x', 'y', 0}})),
      body(103, cat({le(1), le(id), {1, 1, 0}})),
      body(104, cat({le(id), le(3), le(0), {0}})),
      body(101, cat({le(id), le(2), {'a', 0}})),
      body(100, cat({le(id), le(1000000), le(1)})),
      body(113, cat({le(id), le(1), std::vector<uint8_t>(38, 0), {0xFF, 0xFF, 0, 0}})),
      body(114, cat({le(0), le(9999), le(1)})),
      body(117, cat({le(1), le(50), std::vector<uint8_t>(56, 0)})),
      body(102, cat({le(id), le(1), {'a', 'b'}})),
      body(109, {1, 2, 3, 4}),
  };
  for (size_t k = 0; k < malformed.size(); ++k)
    seed("wire", "malformed-" + std::to_string(k), "", str(m[0]) + str(malformed[k]));
  std::string all;
  for (size_t k = 0; k < m.size(); ++k) {
    const std::string one = str(m[k]);
    // The index is part of the name because types repeat: ListReply occurs twice, and the type
    // alone would overwrite the first seed.
    seed("wire", "message-" + std::to_string(frameType(m[k].data())) + "-" + std::to_string(k), "", str(m[0]) + one);
    // Logoff has a seed of its own but is kept out of the joined stream.
    if (frameType(m[k].data()) != Logoff) all += one;
  }
  seed("wire", "every-kind", "", str(m[0]) + all);
  // The same messages compressed, as a data server sends long ones.
  std::string packed = str(m[0]);
  for (auto& msg : m) {
    if (frameType(msg.data()) == Logoff) continue;
    std::vector<uint8_t> padded = msg;
    padded.insert(padded.end(), 200, 0);
    // The message starts with its own length, so this must be stored again after the 200 zeros are
    // added.
    storeU32(padded.data(), uint32_t(padded.size()));
    uint32_t n = uint32_t(padded.size());
    bool compressed = false;
    // n goes in as the padded length and is then used as the length of the result. The returned
    // block belongs to the caller and is released with MemFree; a message that gives null is left
    // out.
    if (uint8_t* c = CompressMessage(padded.data(), &n, &compressed)) {
      packed.append(reinterpret_cast<const char*>(c), n);
      MemFree(c);
    }
  }
  seed("wire", "compressed", "", packed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  out = argv[1];
  fs::create_directories(out);
  zevfuzz::scratch();
  // The groups below create, save and archive securities, so the table is in place before the
  // first and cleared after the last. The groups use scratch folders of different names and do not
  // read each other's files.
  initSecurityAccessTable(nullptr, securityAccessFunctions());
  priceFiles();
  indexFolders();
  vendorFolders();
  archives();
  storages();
  profiles();
  wire();
  clearSecurityAccessTable();
  std::printf("%d seeds in %s\n", written, out.c_str());
  return 0;
}
