#pragma once
// AIQtoZevFilter: reads an AIQ Trading Expert folder: the ticker list
// "TICLIST.DAT" (or "TICLIST.IDX") of 128-byte records, and one data file
// SYMBOL.DTA per security: a 1024-byte header, then one 16-byte record per
// weekday (three-byte open, high, low, close and volume; 16 zero bytes for
// a day without trading).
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

KADMOS32_API VCL_SLOT(AIQtoZevFilter);

enum AIQ_FILETYPES : int { AIQ_DATA_FILE = 1, AIQ_TICKER_LIST = 2 };

class KADMOS32_API AIQtoZevFilter : public VObject {
  VCL_CLASS(AIQtoZevFilter)

 public:
  static constexpr int kTickerRecord = 128;
  static constexpr int kHeaderSize = 1024;
  static constexpr int kDataRecord = 16;

  AIQtoZevFilter();
  AIQtoZevFilter(const AIQtoZevFilter&) = default;
  AIQtoZevFilter& operator=(const AIQtoZevFilter&) = default;
  ~AIQtoZevFilter() override;

  // The ticker list of the folder (null or empty: the current directory):
  // the number of securities, 0 without a ticker list, -1 when it does not
  // open.
  int32_t readIdx(VPathString* folder);
  int32_t numOfSecurities() const { return count_; }
  VPathString* getMasterPath() { return &folder_; }

  const char* getSecName(int16_t i);
  const char* getSecSymbol(int16_t i);
  // The data file of security i; null when it does not exist or the symbol
  // cannot name a file.
  const char* filename(int16_t i);
  // The index of the security whose data file is the path, loading the
  // index of its folder; -1 when none.
  int32_t indexOfDatFile(const char* path);
  Date* beginDate(int16_t i);
  Date* endDate(int16_t i);
  int32_t numberRecs(int16_t i);
  char period(int16_t) const { return 'D'; }
  int16_t importTo(Security* s, int16_t i, Date* from, Date* to, int32_t option);

  // Whether the folder holds a ticker list; its path to out when given.
  static int16_t AIQFileName(VPathString* out, VPathString* folder);
  // Whether the data file of entry i exists in the folder; its path to out.
  int16_t AIQFileName(VPathString* out, VPathString* folder, int16_t i);
  static int16_t SecFilesinPath(VPathString* folder) { return AIQFileName(nullptr, folder); }

  // Type 2 (ticker list): records; type 1 (data file): the weekday records
  // less the zero records at its end.
  static int32_t numberRecs(VFile& file, AIQ_FILETYPES type);
  float scaleFactor(int32_t i) const;
  static float calcPrice(const unsigned char* bytes, float scale);
  static int32_t calcVolume(const unsigned char* bytes);
  static int32_t refDay() { return 791231; }

  static const char* securityStr() { return formatName; }
  static int16_t securityID() { return 16; }
  static int16_t updateDB() { return 0; }
  static const char formatName[];  // "AIQ Trading Expert"

 private:
  struct Entry {
    std::string symbol;  // at most 8 characters (its field)
    std::string name;
    char priceFormat = 0;  // 'D': hundredths, else 32nds
    int32_t position = 0;  // record number in the ticker list
    int32_t records = -1;  // -1 until counted
    int32_t firstDay = 0;  // weekdays from 1979-12-31 to the first record
  };
  const Entry* entry(int16_t i) const;
  bool dataPath(const Entry& e, VPathString* out) const;

  std::vector<Entry> index_;
  int32_t count_ = 0;
  VPathString folder_;
  VString nameBuffer_;
  VString symbolBuffer_;
  Date firstDate_{DateValue{0}};
  Date lastDate_{DateValue{0}};
  VPathString dataPath_;
};
