#pragma once
// CtToZevFilter: reads a CompuTrac/MetaStock folder (the index "master", one
// data file F<n>.DAT and one field template F<n>.DOP per security) and writes
// securities back into it.
//
// Folder format (integers little-endian, numbers and dates 4-byte Microsoft
// Binary Format singles, filters/mbf.h):
//   master   53-byte records: a header (u16 entry count, u8 next free file
//            number, 50 bytes kept as read) and one _master_idx_rec per
//            security.
//   F<n>.DAT records of the entry's record length: a header (u16 0, u16
//            record count + 1, blanks) and one number per template field.
//   F<n>.DOP one line per field: "DATE",0,0  "OPEN" "HIGH" "LOW" "CLOSE"
//            "VOL" "OI" (or "O/I"); any other name is a field this code
//            cannot hold.
//
// Returned texts, paths and Dates live in buffers shared by every
// CtToZevFilter: the name and the symbol share one, beginDate and endDate
// one Date. Copy what you keep.
#include <array>
#include <cstdint>
#include <vector>

#include "calendar/date.h"
#include "filters/kadmos32.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vfile.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vpathstring.h"

class Security;

KADMOS32_API VCL_SLOT(CtToZevFilter);

// The result of addCtSecurity.
enum CtResult : int16_t {
  CT_ADDED = 1,          // template, data file and master entry written
  CT_NO_FILE_NUMBER = 2, // 255 entries, or the numbers 1-255 all in use
  CT_WRITE_FAILED = 4,   // a file could not be created, written or moved into place
  CT_NO_INDEX = 5,       // "master" exists but holds no security that could be read
};

class KADMOS32_API CtToZevFilter : public VObject {
  VCL_CLASS(CtToZevFilter)

 public:
  // One master index record, byte for byte.
  struct _master_idx_rec {
    uint8_t fileNumber;    // 0: F<n>.DAT, F<n>.DOP
    uint8_t zero1[2];      // 1
    uint8_t recordLength;  // 3: bytes per data record
    uint8_t fieldCount;    // 4
    uint8_t unused5[2];    // 5
    char name[16];         // 7: blank-padded
    uint8_t unused23;      // 23
    uint8_t one24;         // 24: written 1
    uint8_t firstDate[4];  // 25
    uint8_t lastDate[4];   // 29
    char period;           // 33: 'D', 'W', 'M', 'Y' (NUL or blank: 'D')
    uint8_t zero34[2];     // 34
    char symbol[16];       // 36: the reader takes 15 characters
    uint8_t unused52;      // 52
  };
  static_assert(sizeof(_master_idx_rec) == 53, "master records are 53 bytes");

  // One field of the template: the code (1 DATE, 2 OPEN, 3 HIGH, 4 LOW,
  // 5 CLOSE, 6 VOL, 7 OI, 8 anything else) and the two numbers of its line.
  struct TemplateField {
    uint16_t code = 0;
    uint16_t first = 0;
    uint16_t second = 0;
  };
  enum FieldCode : uint16_t { F_DATE = 1, F_OPEN, F_HIGH, F_LOW, F_CLOSE, F_VOL, F_OI, F_OTHER };

  static constexpr int kRecordSize = 53;
  static constexpr int kMaxTemplateFields = 10;
  // The longest data record read: eight fields of four bytes.
  static constexpr int kMaxRecordLength = 32;

  CtToZevFilter();
  CtToZevFilter(const CtToZevFilter&) = default;
  CtToZevFilter& operator=(const CtToZevFilter&) = default;
  ~CtToZevFilter() override;

  // The index of the folder's "master" (null: the current directory): the
  // number of securities, 0 without "master", -1 when it cannot be read.
  int32_t readIdx(VPathString* folder);
  int32_t numOfSecurities() const { return count_; }
  VPathString* getMasterPath() { return &folder_; }

  // Null (0 for period) for an index outside the loaded index.
  const char* getSecName(int16_t i);
  const char* getSecSymbol(int16_t i);
  const char* filename(int16_t i);  // "F<n>.DAT" in the folder; need not exist
  Date* beginDate(int16_t i);
  Date* endDate(int16_t i);
  char period(int16_t i);
  // The count word of F<n>.DAT minus 1; 0 when it does not open.
  int32_t numberRecs(int16_t i);
  // The index whose file number is the number after the first character of
  // the file name ("F12.DAT" gives 12); -1 when none.
  int32_t indexOfDatFile(const char* file);

  // Reads security i into s: 1 when its data file was opened and read.
  // from and to are not changed.
  int16_t importTo(Security* s, int16_t i, Date* from, Date* to, int32_t option);

  // The field template of a data file (the default one for 5 or 7 fields
  // when the file does not open); its field count, 0 when unusable.
  int32_t defineFileFmtTmpl(const char* path, int16_t fields);
  // The period of a daily security from its first record dates.
  char determinePeriod(VFile& file, int32_t n, _master_idx_rec* entry);

  // Writes s's records into its data file (F<n>.DAT) and its master entry:
  // 1 when both were written, 0 otherwise.
  int16_t updateCtFile(Security* s, VPathString* path);
  // Adds s as a new entry with an empty data file; dataPath (when given)
  // receives the data file's path.
  int16_t addCtSecurity(Security* s, VPathString* folder, VPathString* dataPath);
  // Removes the entry of a data file and its two files: 1 when removed.
  int16_t deleteCtFile(VPathString* path);

  // The message switch of this reader and writer (on at start).
  static void displayErrMsgs(int16_t on);
  static bool errMsgsOn();

  static const char* securityStr() { return formatName; }
  static int16_t securityID() { return 2; }
  static int16_t updateDB() { return 1; }
  static const char* getMasterFilename() { return indexName; }
  static const char formatName[];  // "CompuTrac/MetaStock"
  static const char indexName[];   // "master"

  const std::vector<TemplateField>& fileTemplate() const { return template_; }
  bool unrecognisedField() const { return unrecognised_; }

 private:
  const _master_idx_rec* entry(int16_t i) const;
  // The entry's data record length, when it is one that can be read: at
  // least four bytes per field and no more than kMaxRecordLength.
  bool usableRecordLength(const _master_idx_rec& e) const;
  std::string folderFile(const std::string& name) const;
  // The master file rewritten whole with the header and entries.
  bool writeMaster(const std::vector<_master_idx_rec>& entries);

  std::vector<_master_idx_rec> index_;
  int32_t count_ = 0;
  VPathString folder_;
  std::vector<TemplateField> template_;
  std::array<uint8_t, kRecordSize> header_{};
  int32_t fieldCount_ = 0;
  bool unrecognised_ = false;
};
