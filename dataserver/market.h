#pragma once
// The simulated market of the stand-in data server: every symbol follows a
// seeded random walk (the same seed and symbol give the same prices on every
// run), trades in one session a day (09:30 to 16:00 UTC, Monday to Friday,
// with fixed holidays), and may be replaced by recorded files.
//
// Times are seconds since 1970 (UTC) unless named DateValue.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dataserver {

constexpr int kSessionOpen = 9 * 60 + 30;   // minutes after midnight
constexpr int kSessionClose = 16 * 60;
constexpr uint32_t kDateValueOffset = 2211988800u;  // DateValue = seconds + this

struct Bar {
  int64_t time = 0;  // first second of the bar (days: midnight)
  float open = 0, high = 0, low = 0, close = 0;
  int32_t volume = 0;
  int32_t openInterest = -32080;
};

struct Tick {
  int64_t time = 0;
  float price = 0;
  int32_t volume = 0;
  uint8_t kind = 0;  // 0 trade, 1 bid, 2 ask
};

struct Quote {
  std::string symbol, description;
  double last = 0, previousClose = 0, high = 0, low = 0, bid = 0, ask = 0;
  double yearHigh = 0, yearLow = 0, eps = 0, pe = 0;
  int32_t totalVolume = 0, volume = 0, bidSize = 0, askSize = 0;
  int32_t exchange = 0, direction = 0, flags = 0, type = 9;
  int64_t lastTradeTime = 0;
};

// The current fundamentals of a symbol, as of its last trading day.
struct Fundamentals {
  int64_t date = 0;  // midnight of the day they are of
  double eps = 0, dividend = 0, pe = 0;
};

struct Headline {
  uint32_t articleId = 0;
  std::string text, sourceText;
  uint8_t source = 1;
  int32_t time = 0;
};

// A security of the server's catalogue as a list reply describes it.
struct Listing {
  std::string symbol, description, underlying;
  int type = 0;            // the listing kinds below
  int64_t expiration = 0;  // midnight of the expiration day (futures, options)
  int putCall = 0;         // 1 call, 2 put
  float strike = 0;
  int32_t openInterest = 0;
};

// Listing kinds (the type values of the requests).
constexpr int kListStock = 0, kListIndex = 1, kListFuture = 2, kListFund = 3, kListMoneyMarket = 4, kListBond = 5,
              kListStockOption = 7, kListFutureOption = 8, kListFutureRoot = 'F', kListOptionRoot = 'c';

// The 24-byte option filter of a chain request, read.
struct ChainFilter {
  uint32_t flags = 0;  // 1 date range, 2 next N expirations, 8 strikes, 16 no calls, 32 no puts
  uint32_t first = 0, second = 0;  // date range (DateValues) or N
  uint32_t steps = 0;              // strikes within this many steps of the underlying
  float low = 0, high = 0;         // or a strike range
  static ChainFilter read(const uint8_t* bytes);
};

struct Holiday {
  int month, day, year;
};

class Market {
 public:
  explicit Market(uint64_t seed = 1);

  // Recorded files in a folder: SYMBOL.eod.csv ("YYYY-MM-DD,open,high,low,
  // close,volume[,oi]") and SYMBOL.ticks.csv ("seconds,price,volume[,kind]").
  // Returns the number of symbols read; bad lines are reported in errors.
  int loadRecorded(const std::string& folder, std::vector<std::string>* errors);

  // A symbol of 1 to 15 of A-Z, 0-9, '.', '-', '^', '/'.
  static bool validSymbol(const std::string& symbol);
  static bool isTradingDay(int64_t time);
  static bool inSession(int64_t time);
  // Midnight of the day of time.
  static int64_t dayStart(int64_t time);
  static std::vector<Holiday> holidays(int year);

  // Daily bars from `from` up to and including the day of `now` (the last
  // one built up to `now` while the session runs), oldest first.
  std::vector<Bar> dailyBars(const std::string& symbol, int64_t from, int64_t now);
  // One-minute bars in [from, to) during sessions, oldest first.
  std::vector<Bar> minuteBars(const std::string& symbol, int64_t from, int64_t to);
  // Trades in [from, to), oldest first: at 10, 30 and 50 seconds past each
  // session minute (or the recorded ones).
  std::vector<Tick> ticks(const std::string& symbol, int64_t from, int64_t to);
  // The quote at a moment; `step` varies the intra-minute trade.
  Quote quote(const std::string& symbol, int64_t now, uint64_t step = 0);
  // The fundamentals at a moment: of the last trading day up to it, the
  // earnings and ratio the quote shows, a dividend fixed per symbol.
  Fundamentals fundamentals(const std::string& symbol, int64_t now);
  // Headlines that mention the text (all when it is empty), newest first.
  std::vector<Headline> headlines(const std::string& text, int64_t now, int max);
  std::string story(uint32_t articleId);
  // Symbols of a named list (option chains for "OPT:<underlying>").
  std::vector<std::string> list(const std::string& name);
  // The catalogue's securities of a kind whose symbol begins with the
  // prefix (any case): stocks, indices, funds, money market funds, bonds,
  // future roots and option roots. Empty for other kinds.
  std::vector<Listing> search(int kind, const std::string& prefix, int64_t now);
  // Futures, stock options or future options of a root, as the filter
  // keeps them, by expiration, then strike, calls before puts.
  std::vector<Listing> chain(int kind, const std::string& root, const ChainFilter& filter, int64_t now);
  // Whether the kind is answered from the catalogue.
  static bool catalogueKind(int kind);
  // The ranked list of a kind (the most active, gainers, losers ...).
  std::vector<std::string> ranked(int kind, int count, int64_t now);
  // A scripted price path: from `from` on, each price holds for `stepSeconds`
  // and the last one stays; quotes, bars and trades of the symbol follow it.
  // An empty path gives the symbol its own walk back.
  void scriptPrices(const std::string& symbol, int64_t from, int64_t stepSeconds, std::vector<double> prices);

 private:
  struct Series {
    std::vector<double> closes;  // one per trading day from the base day
    std::vector<Tick> recordedTicks;
    std::vector<Bar> recordedDays;
    std::map<int64_t, std::vector<double>> paths;  // session walks by day
  };
  const std::vector<double>& sessionPath(const std::string& symbol, int64_t day);
  double dayClose(const std::string& symbol, int64_t dayIndex);
  double priceAt(const std::string& symbol, int64_t time, uint64_t step);
  uint64_t hash(const std::string& symbol, uint64_t a, uint64_t b = 0) const;
  double normal(const std::string& symbol, uint64_t a, uint64_t b = 0) const;
  Series& series(const std::string& symbol);
  const Tick* recordedTickAt(const std::string& symbol, int64_t time);

  struct ScriptedPath {
    int64_t from = 0, step = 1;
    std::vector<double> prices;
  };
  const ScriptedPath* scriptedAt(const std::string& symbol, int64_t time) const;

  uint64_t seed_;
  std::map<std::string, Series> series_;
  std::map<std::string, ScriptedPath> scripted_;
};

// The Julian day number of the UTC day that holds a moment (1970-01-01 is
// 2,440,588): the form of the quote data's date (field 6).
constexpr int32_t kJulianDayOf1970 = 2440588;
inline int32_t julianDayOf(int64_t seconds) {
  return static_cast<int32_t>(Market::dayStart(seconds) / 86400 + kJulianDayOf1970);
}

// DateValue of seconds since 1970.
inline uint32_t toDateValue(int64_t seconds) { return static_cast<uint32_t>(seconds + kDateValueOffset); }
inline int64_t fromDateValue(uint32_t value) {
  return value >= kDateValueOffset ? static_cast<int64_t>(value) - kDateValueOffset : 0;
}

}  // namespace dataserver
