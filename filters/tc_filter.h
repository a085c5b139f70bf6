#pragma once
// TCtoZevFilter: reads a TeleChart 2000 folder: the settings file "TELEFILE"
// that may name the data folder, the symbol list "BASENAME" in the data
// folder, and one data file per symbol X in the subfolder named by its first
// character (X.NDX): a 48-byte header (name, field-count digit at 26), then
// records of 4-byte Microsoft Binary Format fields: date, high, low, close,
// volume, open and, with seven fields or more, open interest.
#include <cstdint>
#include <string>
#include <vector>

#include "calendar/date.h"
#include "filters/kadmos32.h"
#include "platform/vcl/vclass.h"
#include "platform/vcl/vfile.h"
#include "platform/vcl/vobject.h"
#include "platform/vcl/vpathstring.h"

class Security;

KADMOS32_API VCL_SLOT(TCtoZevFilter);

class KADMOS32_API TCtoZevFilter : public VObject {
  VCL_CLASS(TCtoZevFilter)

 public:
  static constexpr int kHeaderSize = 48;
  static constexpr int kLineBuffer = 33;

  TCtoZevFilter();
  TCtoZevFilter(const TCtoZevFilter&) = default;
  TCtoZevFilter& operator=(const TCtoZevFilter&) = default;
  ~TCtoZevFilter() override;

  // The symbols of the data folder of the given folder (null or empty: the
  // current directory): their number, -1 when the data folder holds no
  // "BASENAME".
  int32_t readIdx(VPathString* folder);
  int32_t buildIdx(VPathString* path);
  int16_t deleteIdx();
  int32_t numOfSecurities() const { return count_; }
  VPathString* getMasterPath() { return &dataFolder_; }

  const char* getSecSymbol(int16_t i);
  // The name in the data file's header, else the symbol.
  const char* getSecName(int16_t i);
  const char* filename(int16_t i);  // null when the data file does not exist
  int32_t indexOfDatFile(const char* path);
  Date* beginDate(int16_t i);
  Date* endDate(int16_t i);
  int32_t numberRecs(int16_t i);
  static int32_t numberRecs(VFile& file);
  int32_t recSize(int16_t i);
  static int32_t recSize(VFile& file);
  char period(int16_t) const { return 'D'; }
  int16_t importTo(Security* s, int16_t i, Date* from, Date* to, int32_t option);

  // Type 1 "TELEFILE", type 2 "BASENAME" (with a "*.hdr" file beside it).
  int16_t TCFileName(VPathString* out, VPathString* folder, int16_t type);
  // The data file of a symbol in the data folder.
  int16_t TCFileName(VPathString* out, VPathString* folder, const char* symbol);
  int16_t BASENAMEinPath(VPathString* folder) { return TCFileName(nullptr, folder, int16_t{2}); }
  // The data folder named by the folder's "TELEFILE", or the folder itself;
  // 1 when it holds a symbol list.
  int16_t TC2000DataPath(VPathString* out, VPathString* folder);
  int16_t SecFilesinPath(VPathString* folder) { return TC2000DataPath(nullptr, folder); }
  char determinePeriod(VFile& file, int32_t n, int32_t size);

  static const char* securityStr() { return formatName; }
  static int16_t securityID() { return 4; }
  static int16_t updateDB() { return 0; }
  static const char formatName[];  // "TeleChart 2000"

  uint16_t buildCount() const { return buildCount_; }

 private:
  bool symbolPath(const VPathString& folder, const std::string& symbol, VPathString* out) const;
  bool dataFileOf(int16_t i, VPathString* out) const;

  std::string settingsName_ = "TELEFILE";
  std::string listName_ = "BASENAME";
  std::vector<std::string> index_;
  int32_t count_ = 0;
  VPathString folder_;
  VPathString dataFolder_;
  std::string nameBuffer_;
  Date firstDate_{DateValue{0}};
  Date lastDate_{DateValue{0}};
  VPathString dataPath_;
  uint16_t buildCount_ = 0;
};
