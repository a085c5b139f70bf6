/*
 * Trades symbols and closing prices with an outside program through a library loaded at run time.
 * load() resolves the entry points and initialize() opens a context; only then can symbols be
 * fetched or prices sent. getSymbols() goes through these steps itself and polls while the answer
 * is empty. Prices gather in records_ as fixed-size records, which sendPrices() hands over as one
 * block. Teardown runs the other way round: the context first, then the library.
 */
#include "portfolio/folio_xchange.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "calendar/datevalue.h"
#include "calendar/pricerecord.h"
#include "platform/base/dirs.h"
#include "platform/mfcwin/afx_misc.h"
#include "platform/vclwin/vnotifier.h"
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "secdb/security.h"
#include "shell/windows/progress.h"

VCL_REGISTER(FolioXchange, VObject);

namespace portfolio {

namespace {

// The last byte of the field is left alone, so the zero-filled record supplies the NUL: a 20-byte
// field takes at most 19 characters. A null text leaves the field empty.
void PutText(PriceRecord& r, size_t offset, size_t size, const char* text) {
  const size_t n = text ? std::min(std::strlen(text), size - 1) : 0;
  if (n) std::memcpy(r.data() + offset, text, n);
}

// A field filled to its last byte has no NUL, so the length is capped at the field size and cannot
// run into the next field.
std::string TextAt(const char* record, size_t offset, size_t size) {
  const char* p = record + offset;
  return std::string(p, strnlen(p, size));
}

}  // namespace

PriceRecord MakePriceRecord(const char* symbol, const char* name, int month, int day, int year, float close) {
  PriceRecord r{};
  PutText(r, 0, 32, symbol);
  PutText(r, 32, 20, name);
  char date[40];
  std::snprintf(date, sizeof date, "%d/%d/%04d", month, day, year);
  PutText(r, 52, 40, date);
  std::memcpy(r.data() + 92, &close, sizeof close);
  std::memcpy(r.data() + 96, &close, sizeof close);
  return r;
}

std::string RecordSymbol(const char* record) { return TextAt(record, 0, 32); }
std::string RecordName(const char* record) { return TextAt(record, 32, 20); }

uint8_t DailyPeriodByte(const char* days, unsigned* error) {
  std::string s = days ? days : "";
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
  s.erase(0, std::find_if_not(s.begin(), s.end(), [&](char c) { return blank(static_cast<unsigned char>(c)); }) - s.begin());
  if (s.empty()) {
    if (error) *error = 7377;
    return 0;
  }
  if (s.find_first_not_of("SMTWHFD") != std::string::npos) {
    if (error) *error = 7378;
    return 0;
  }
  // S, M, F and D set bits, while T, W and H clear bits that start out set. S assigns the whole
  // byte, so it must be tested first. "MTWHF" goes 0x38, 0x78, 0x58, 0x48, 0x40, 0x44. Bit 0 stays
  // clear whatever the days, and createSecurities() uses that to tell daily data from the other
  // periods.
  uint8_t b = 0x38;
  if (s.find('S') != std::string::npos) b = 0xB8;
  if (s.find('M') != std::string::npos) b |= 0x40;
  if (s.find('T') != std::string::npos) b &= static_cast<uint8_t>(~0x20);
  if (s.find('W') != std::string::npos) b &= static_cast<uint8_t>(~0x10);
  if (s.find('H') != std::string::npos) b &= static_cast<uint8_t>(~0x08);
  if (s.find('F') != std::string::npos) b |= 0x04;
  if (s.find('D') != std::string::npos) b |= 0x02;
  if (error) *error = 0;
  return b;
}

std::string ExchangeLibraryPath() { return platform::dirs::programDirectory() + "/" + kExchangeLibrary; }

}  // namespace portfolio

// The status window of a wait for the outside program.
class FolioXchange::Wait {
 public:
  Wait() {
    CString title;
    AfxLoadString(6067, title);
    status = new RankSystemsStatus(nullptr, title, &cancelled);
  }
  ~Wait() {
    if (status) status->free();
  }
  RankSystemsStatus* status = nullptr;
  int16_t cancelled = 0;
};

FolioXchange::~FolioXchange() {
  // UnInitialize is code inside the library, so the context has to be closed before the library is
  // freed.
  endWait();
  uninitialize();
  unload();
}

BOOL FolioXchange::load(const char* libraryFile) {
  unload();
  module_ = LoadLibraryA(libraryFile);
  if (!module_) return FALSE;
  initialize_ = reinterpret_cast<InitializeFn>(GetProcAddress(module_, "Initialize"));
  uninitialize_ = reinterpret_cast<UnInitializeFn>(GetProcAddress(module_, "UnInitialize"));
  getSymbols_ = reinterpret_cast<GetSymbolsFn>(GetProcAddress(module_, "GetQuickenPFSymbols"));
  sendPrices_ = reinterpret_cast<SendPricesFn>(GetProcAddress(module_, "SendPricesToQuicken"));
  // A library without all four entry points is not the exchange library.
  if (!initialize_ || !uninitialize_ || !getSymbols_ || !sendPrices_) {
    unload();
    return FALSE;
  }
  return TRUE;
}

void FolioXchange::unload() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  context_ = 0;
  initialize_ = nullptr;
  uninitialize_ = nullptr;
  getSymbols_ = nullptr;
  sendPrices_ = nullptr;
}

BOOL FolioXchange::initialize() {
  if (!module_) return FALSE;
  context_ = initialize_(1);
  return context_ != 0;
}

void FolioXchange::uninitialize() {
  if (module_ && context_) uninitialize_(context_);
  context_ = 0;
}

int32_t FolioXchange::getPFSymbols(const char** records) {
  if (records) *records = nullptr;
  if (!module_) return -2;
  if (!context_) return -1;
  char* array = nullptr;
  const int32_t n = getSymbols_(context_, &array);
  if (records) *records = array;
  return n;
}

int32_t FolioXchange::getSymbols(const char* libraryFile, const char** records) {
  if (records) *records = nullptr;
  if (!load(libraryFile)) return -2;
  if (!initialize()) {
    unload();
    return -1;
  }
  const char* array = nullptr;
  int32_t n = getPFSymbols(&array);
  const uint64_t start = platform::currentClock().nowMs();
  // Ends on a non-null array with a non-zero count, on a cancel, or after 15 seconds. The limit is
  // checked between requests, which are at least a second apart, so a slow request can overrun it.
  for (int attempt = 1; (n == 0 || !array) && platform::currentClock().nowMs() - start < 15000; ++attempt) {
    if (!waitStep(attempt)) break;
    Sleep(1000);
    n = getPFSymbols(&array);
  }
  endWait();
  if (records) *records = array;
  // The library stays loaded and the context open, because the records came from the library and
  // the caller still reads them.
  return array ? n : 0;
}

bool FolioXchange::waitStep(int attempt) {
  if (!wait_) wait_ = new Wait;
  if (wait_->status) {
    CString first, second;
    AfxLoadString(6068, first);
    AfxLoadString(6069, second);
    char line[256];
    std::snprintf(line, sizeof line, second.GetString(), attempt);
    wait_->status->setText(first, line);
  }
  // Running the messages can deliver the user's cancel, so the flag is read only after this call.
  if (notifier) notifier->yield();
  return wait_->cancelled == 0;
}

void FolioXchange::endWait() {
  delete wait_;
  wait_ = nullptr;
}

int FolioXchange::addSecurity(const Security& s) {
  if (!s.isLoaded) return 0;
  // Walks back from the newest record to the first close that is present, and sends it with its
  // own date: closes of 10, 11, missing give 11 and the date of the middle record.
  for (int32_t i = s.recordCount - 1; i >= 0; --i) {
    const float close = s.closeAt(i);
    if (close == MISSING_VALUE_FLOAT) continue;
    int month = 0, day = 0, year = 0;
    decomposeDateValue(s.dateAt(i), month, day, year);
    return addRecord(portfolio::MakePriceRecord(s.symbol.gets(), s.name.gets(), month, day, year, close));
  }
  return 0;
}

int FolioXchange::addRecord(const portfolio::PriceRecord& r) {
  records_.push_back(r);
  return 1;
}

int32_t FolioXchange::sendPrices() {
  if (!module_ || !context_ || records_.empty()) return -1;
  // The vector keeps its records end to end, so the first one's address serves for the whole
  // block. The records are not cleared, so a second call sends them again.
  return sendPrices_(context_, records_.front().data(), recordCount());
}
