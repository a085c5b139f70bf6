#pragma once
// The exchange with an outside personal-finance program through its
// exchange library ("varneth.pfa" in the program directory, loaded by its
// absolute path): the library's four entry points, the 108-byte price
// record, and the period byte of securities made from the program's
// portfolio symbols.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/vclass.h"
#include "platform/vcl/vobject.h"
#include "platform/win32/types.h"

class Security;

namespace portfolio {

constexpr size_t kPriceRecordSize = 108;
using PriceRecord = std::array<char, kPriceRecordSize>;

// A record zero-filled, then: symbol (32) and name (20) cut to fit their
// NUL, the date as month/day/year without leading zeros (40), the close
// twice as floats, eight zero bytes.
PriceRecord MakePriceRecord(const char* symbol, const char* name, int month, int day, int year, float close);
// The symbol (offset 0) and name (offset 32) of a record the library gave.
std::string RecordSymbol(const char* record);
std::string RecordName(const char* record);

// The period byte of daily data on the given days ("SMTWHFD"): 0 and the
// message string (7377 empty, 7378 a letter outside them) in *error.
uint8_t DailyPeriodByte(const char* days, unsigned* error);

// What the library's file is called, beside the program.
constexpr const char* kExchangeLibrary = "varneth.pfa";
std::string ExchangeLibraryPath();

}  // namespace portfolio

VCL_SLOT(FolioXchange);

class FolioXchange : public VObject {
  VCL_CLASS(FolioXchange)

 public:
  FolioXchange() = default;
  ~FolioXchange() override;
  FolioXchange(const FolioXchange&) = delete;
  FolioXchange& operator=(const FolioXchange&) = delete;

  BOOL load(const char* libraryFile);
  void unload();
  BOOL isLoaded() const { return module_ != nullptr; }
  // Initialize(1): whether the outside side answered with a context.
  BOOL initialize();
  void uninitialize();
  int32_t context() const { return context_; }
  // The outside program's symbols: -2 without a library, -1 without a
  // context, else the count (records in *records while this object lives).
  int32_t getPFSymbols(const char** records);
  // Loads, initialises and asks, asking again every second for at most 15
  // seconds while no symbols come, until waitStep says to stop.
  int32_t getSymbols(const char* libraryFile, const char** records);

  // One record of the security's last valid close; 0 when it is not loaded
  // or has none.
  int addSecurity(const Security& s);
  int addRecord(const portfolio::PriceRecord& r);
  int32_t recordCount() const { return static_cast<int32_t>(records_.size()); }
  const std::vector<portfolio::PriceRecord>& records() const { return records_; }
  // SendPricesToQuicken of the buffer; -1 when it cannot be called.
  int32_t sendPrices();

 protected:
  // Between two requests: shows the wait with the attempt number and lets
  // the messages run; false when the user cancelled.
  virtual bool waitStep(int attempt);
  virtual void endWait();

 private:
  using InitializeFn = int32_t (*)(int16_t);
  using UnInitializeFn = int16_t (*)(int32_t);
  using GetSymbolsFn = int32_t (*)(int32_t, char**);
  using SendPricesFn = int32_t (*)(int32_t, const char*, int32_t);

  HMODULE module_ = nullptr;
  int32_t context_ = 0;
  InitializeFn initialize_ = nullptr;
  UnInitializeFn uninitialize_ = nullptr;
  GetSymbolsFn getSymbols_ = nullptr;
  SendPricesFn sendPrices_ = nullptr;
  std::vector<portfolio::PriceRecord> records_;
  class Wait;
  Wait* wait_ = nullptr;
};
