#pragma once
// CSItoZevFilter: reads a CSI folder: the index "qmaster" of 64-byte
// records (record n describes data file n, "f%03d.DTA") and the data files
// of 32-byte records whose prices are integers with a per-security scale
// code.
#include <cstdint>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "filters/kadmos32.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vfile.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vpathstring.h"
#include "platform/vcl/vstring.h"

class Security;

KADMOS32_API VCL_SLOT(CSItoZevFilter);

class KADMOS32_API CSItoZevFilter : public VObject {
  VCL_CLASS(CSItoZevFilter)

 public:
  static constexpr int kIndexRecord = 64;
  static constexpr int kDataRecord = 32;

  CSItoZevFilter();
  CSItoZevFilter(const CSItoZevFilter&) = default;
  CSItoZevFilter& operator=(const CSItoZevFilter&) = default;
  ~CSItoZevFilter() override;

  // The index of the folder's "qmaster" (null or empty: the current
  // directory): the number of securities, 0 without it, -1 when it does not
  // open.
  int32_t readIdx(VPathString* folder);
  int32_t numOfSecurities() const { return count_; }
  VPathString* getMasterPath() { return &folder_; }

  const char* getSecName(int16_t i);
  const char* getSecSymbol(int16_t i);
  const char* filename(int16_t i);  // null when the data file does not exist
  int32_t indexOfDatFile(const char* path);
  Date* beginDate(int16_t i);
  Date* endDate(int16_t i);
  int32_t numberRecs(int16_t i);
  char period(int16_t i) const;  // 'U' without entry
  int16_t importTo(Security* s, int16_t i, Date* from, Date* to, int32_t option);

  static int16_t CSIFileName(VPathString* out, VPathString* folder);
  static int16_t CSIFileName(VPathString* out, VPathString* folder, int16_t fileNumber);
  static int16_t SecFilesinPath(VPathString* folder) { return CSIFileName(nullptr, folder); }

  // Reads the count and the first and last dates of the data file's header
  // into the entry once; 0 when the data file does not open or reads short.
  int16_t buildHeaderInfo(int32_t i);
  int32_t getScaleFactor(int32_t i) const;
  // The stored integer as a price: code 0 as it is, code > 0 divided by
  // 10^code, code < 0 fractions in the last digit (-1: eighths) or the last
  // two digits (-2 sixteenths, -3 32nds, -4 64ths ...).
  static float scaleData(float raw, int32_t code);
  char determinePeriod(VFile& file, int32_t n);

  static const char* securityStr() { return formatName; }
  static int16_t securityID() { return 8; }
  static int16_t updateDB() { return 0; }
  static const char* getMasterFilename() { return indexName; }
  static const char formatName[];  // "CSI"
  static const char indexName[];   // "qmaster"

 private:
  struct Entry {
    std::string name;
    std::string symbol;
    char period = 'U';
    int32_t scale = 0;
    int32_t fileNumber = 0;
    int32_t records = 0;  // header values, 0 until read
    int32_t first = 0;
    int32_t last = 0;
  };
  const Entry* entry(int16_t i) const;
  std::string dataFile(int32_t fileNumber) const;

  std::vector<Entry> index_;
  int32_t count_ = 0;
  VPathString folder_;
  VString nameBuffer_;
  VString symbolBuffer_;
  Date firstDate_{DateValue{0}};
  Date lastDate_{DateValue{0}};
  VPathString dataPath_;
};
