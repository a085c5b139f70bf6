/*
 * Simulates a market whose prices, bars, trades, news and option chains are computed from a seed,
 * so the same question gets the same answer in whatever order questions come. Daily closes form a
 * random walk, priceAt bends a minute path between two closes, and bars, ticks and quotes are
 * sampled from it. Scripted prices come before recorded ticks, and those before the simulation;
 * recorded days replace the walk of closes. Lookups fill caches in series_, so calls on one Market
 * must not overlap. Times are seconds since 1970, and sessions are counted in minutes of the day.
 */
#include "dataserver/market.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace dataserver {

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kBaseDay = 7305;  // 1990-01-01, where every walk starts
constexpr int kSessionMinutes = kSessionClose - kSessionOpen;

// headlines picks from this table with a literal 30, so that number must change together with the
// table's length.
const char* const kUniverse[] = {"IBM", "MSFT", "AAPL", "GE", "XOM", "KO", "T", "F", "INTC", "CSCO",
                                 "WMT", "JNJ", "PG", "MRK", "DIS", "MMM", "BA", "CAT", "HD", "MCD",
                                 "AXP", "JPM", "CVX", "PFE", "VZ", "UTX", "DD", "AA", "HPQ", "GM"};

// The SplitMix64 step. Each operation in it can be undone, so two different inputs never give the
// same result.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Days since 1970 to year, month, day (proleptic Gregorian).
void civil(int64_t days, int* y, int* m, int* d) {
  // Moves the origin to 1 March of year 0. With years that start in March, the leap day falls at
  // the end and the month lengths follow one formula.
  days += 719468;
  // Rounds down for negative days too, so that doe stays within 0..146096, the days of one
  // 400-year cycle.
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Counts months from March as 0. Day 0 gives doy 306 and mp 10, hence January, and the year goes
  // up by one to 1970.
  int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// The inverse of civil, with the same March-based years. For 1990-01-01 it gives 4 * 146097 +
// 142385 - 719468 = 7305, which is kBaseDay.
int64_t daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Rounds towards minus infinity where plain division rounds towards zero, so a time of -1 belongs
// to day -1 and not to day 0. The divisor must be positive.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

Market::Market(uint64_t seed) : seed_(seed) {}

// Allows 1 to 15 characters, upper case only. Blanks may stand inside, as in the option names that
// list builds, but not in front.
bool Market::validSymbol(const std::string& s) {
  if (s.empty() || s.size() > 15) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '^' || c == '/' ||
          c == ' '))
      return false;
  return s.front() != ' ';
}

int64_t Market::dayStart(int64_t time) { return floorDiv(time, kDay) * kDay; }

// Three fixed dates a year. One that falls on a weekend is not moved to a weekday.
std::vector<Holiday> Market::holidays(int year) { return {{1, 1, year}, {7, 4, year}, {12, 25, year}}; }

bool Market::isTradingDay(int64_t time) {
  int64_t days = floorDiv(time, kDay);
  // C++ remainders of negative days lie in -6..0, and adding 11 keeps the sum positive. Day 0
  // gives 11 % 7 = 4, Thursday; day -1 gives 3, Wednesday.
  int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 0 Sunday (1970-01-01 was a Thursday)
  if (weekday == 0 || weekday == 6) return false;
  int y, m, d;
  civil(days, &y, &m, &d);
  for (const Holiday& h : holidays(y))
    if (h.month == m && h.day == d) return false;
  return true;
}

// The opening minute is inside and the closing minute is outside, so a session holds exactly
// kSessionMinutes minutes.
bool Market::inSession(int64_t time) {
  if (!isTradingDay(time)) return false;
  int64_t minute = (time - dayStart(time)) / 60;
  return minute >= kSessionOpen && minute < kSessionClose;
}

// The source of all randomness here. By convention a is a number for the purpose and b the day,
// time or step, which keeps the draws for different purposes apart. Changing a purpose number
// changes the simulated history for every seed.
uint64_t Market::hash(const std::string& symbol, uint64_t a, uint64_t b) const {
  uint64_t h = mix(seed_);
  for (unsigned char c : symbol) h = mix(h ^ c);
  return mix(mix(h ^ a) ^ b);
}

double Market::normal(const std::string& symbol, uint64_t a, uint64_t b) const {
  // Sum of four uniforms: close enough to normal for a walk, and cheap.
  uint64_t h = hash(symbol, a, b);
  double s = 0;
  for (int i = 0; i < 4; ++i) {
    s += static_cast<double>(h & 0xFFFF) / 65535.0;
    h >>= 16;
  }
  // Four uniforms have mean 2 and variance 4/12, so subtracting 2 and multiplying by the square
  // root of 3 gives mean 0 and deviation 1. The result cannot go beyond about 3.46 either way.
  return (s - 2.0) * 1.732;
}

// Creates an empty entry for a symbol not seen before, so even a lookup can change series_.
Market::Series& Market::series(const std::string& symbol) { return series_[symbol]; }

// With recorded days, gives the close of the last record on or before the day, or the first
// record's close for earlier days. Otherwise it reads the simulated walk, extending it as far as
// needed.
double Market::dayClose(const std::string& symbol, int64_t dayIndex) {
  Series& s = series(symbol);
  if (!s.recordedDays.empty()) {
    double close = s.recordedDays.front().close;
    for (const Bar& b : s.recordedDays) {
      if (floorDiv(b.time, kDay) > dayIndex) break;
      close = b.close;
    }
    return close;
  }
  // Days before the base day all get the starting price.
  int64_t k = dayIndex - kBaseDay;
  if (k < 0) k = 0;
  // The starting price lies between 20.00 and 199.99, fixed by seed and symbol.
  if (s.closes.empty()) s.closes.push_back(20.0 + static_cast<double>(hash(symbol, 1) % 18000) / 100.0);
  // closes[i] belongs to day kBaseDay + i, so no day may be skipped: weekends and holidays repeat
  // the close before them. A draw of 1 on a trading day turns 100 into about 101.51.
  while (static_cast<int64_t>(s.closes.size()) <= k) {
    int64_t day = kBaseDay + static_cast<int64_t>(s.closes.size());
    double prev = s.closes.back();
    double next = isTradingDay(day * kDay) ? prev * std::exp(0.015 * normal(symbol, 2, static_cast<uint64_t>(day))) : prev;
    if (next < 0.5) next = 0.5;
    s.closes.push_back(next);
  }
  return s.closes[static_cast<size_t>(k)];
}

// Finds the last tick at or before the time, null when there is none. Stopping at the first later
// tick relies on the order loadRecorded sorts them into.
const Tick* Market::recordedTickAt(const std::string& symbol, int64_t time) {
  Series& s = series(symbol);
  const Tick* found = nullptr;
  for (const Tick& t : s.recordedTicks) {
    if (t.time > time) break;
    found = &t;
  }
  return found;
}

// Running sums of one draw per minute, starting at 0. priceAt bends them to fit the day's open and
// close.
const std::vector<double>& Market::sessionPath(const std::string& symbol, int64_t day) {
  Series& s = series(symbol);
  auto it = s.paths.find(day);
  if (it != s.paths.end()) return it->second;
  // Bounds the cache by emptying it before an insert. The reference returned earlier may then
  // dangle, so callers must not keep one across calls.
  if (s.paths.size() > 16) s.paths.clear();
  std::vector<double> path(kSessionMinutes + 1, 0.0);
  // The key day * 1000 + i stays distinct between days as long as a session has fewer than 1000
  // minutes.
  for (int i = 1; i <= kSessionMinutes; ++i)
    path[static_cast<size_t>(i)] =
        path[static_cast<size_t>(i) - 1] + normal(symbol, 4, static_cast<uint64_t>(day) * 1000 + static_cast<uint64_t>(i));
  return s.paths.emplace(day, std::move(path)).first->second;
}

// Replaces any earlier script of the symbol; an empty list removes it. The step is at least 1
// because priceAt divides by it, and stored lists are never empty, so priceAt can take their last
// element.
void Market::scriptPrices(const std::string& symbol, int64_t from, int64_t stepSeconds, std::vector<double> prices) {
  if (prices.empty()) {
    scripted_.erase(symbol);
    return;
  }
  ScriptedPath& path = scripted_[symbol];
  path.from = from;
  path.step = std::max<int64_t>(1, stepSeconds);
  path.prices = std::move(prices);
}

// Null before the script's start, so earlier times keep their recorded or simulated prices.
const Market::ScriptedPath* Market::scriptedAt(const std::string& symbol, int64_t time) const {
  auto it = scripted_.find(symbol);
  return it != scripted_.end() && time >= it->second.from ? &it->second : nullptr;
}

// The price path of a session: a bridge from the open to the close.
double Market::priceAt(const std::string& symbol, int64_t time, uint64_t step) {
  if (const ScriptedPath* path = scriptedAt(symbol, time)) {
    // With from 1000, step 10 and three prices, time 1025 gives index 2. Later times stay on the
    // last price.
    const auto i = static_cast<size_t>((time - path->from) / path->step);
    return path->prices[std::min(i, path->prices.size() - 1)];
  }
  // Before the first recorded tick this finds nothing, and the price comes from the daily closes
  // below.
  if (const Tick* t = recordedTickAt(symbol, time)) return t->price;
  int64_t day = floorDiv(time, kDay);
  double prev = dayClose(symbol, day - 1);
  if (!isTradingDay(time)) return prev;
  double close = dayClose(symbol, day);
  double open = prev * std::exp(0.003 * normal(symbol, 3, static_cast<uint64_t>(day)));
  int64_t minute = (time - day * kDay) / 60 - kSessionOpen;
  // Before the open the price is still the previous close, and from the closing minute on it is
  // the day's own close.
  if (minute < 0) return prev;
  if (minute >= kSessionMinutes) return close;
  const std::vector<double>& path = sessionPath(symbol, day);
  double walk = path[static_cast<size_t>(minute)], end = path.back();
  double f = static_cast<double>(minute) / kSessionMinutes;
  // The walk less its share of the end value is 0 at both ends, so the path starts at open and
  // heads for close. With open 100, close 102, half the session gone, walk 3 and end 4, p is 101 +
  // 0.2 * (3 - 2) = 101.2.
  double p = open + (close - open) * f + open * 0.002 * (walk - end * f);
  double secondPart = static_cast<double>((time - day * kDay) % 60) / 60.0;
  // The first term is 0 on a full minute and grows within it. The second depends on the step, so
  // quotes at one time can differ between steps, while bars and ticks pass step 0 and stay
  // repeatable.
  p *= 1 + 0.0004 * secondPart * normal(symbol, 5, static_cast<uint64_t>(time)) + 0.0002 * normal(symbol, 6, step);
  return std::max(0.01, std::round(p * 100) / 100);
}

// Recorded days are returned as they are and not mixed with simulated ones. Otherwise there is one
// bar for each trading day whose session has opened by now, today's being partial.
std::vector<Bar> Market::dailyBars(const std::string& symbol, int64_t from, int64_t now) {
  std::vector<Bar> out;
  Series& s = series(symbol);
  if (!s.recordedDays.empty()) {
    for (const Bar& b : s.recordedDays)
      if (b.time >= dayStart(from) && b.time <= now) out.push_back(b);
    return out;
  }
  // Starts one day after the base day, which has no earlier close to open from.
  int64_t first = std::max(floorDiv(from, kDay), kBaseDay + 1), last = floorDiv(now, kDay);
  for (int64_t day = first; day <= last; ++day) {
    int64_t t0 = day * kDay;
    if (!isTradingDay(t0)) continue;
    int64_t open = t0 + kSessionOpen * 60, close = t0 + kSessionClose * 60;
    if (now < open) break;
    Bar b;
    b.time = t0;
    b.open = static_cast<float>(priceAt(symbol, open, 0));
    b.high = b.low = b.open;
    // The last sample is taken before the closing minute, or at now while the session still runs.
    int64_t end = std::min(now, close - 60);
    // Samples every 15 minutes, so high and low cover these points and not each minute's price.
    for (int64_t t = open; t <= end; t += 60 * 15) {
      float p = static_cast<float>(priceAt(symbol, t, 0));
      b.high = std::max(b.high, p);
      b.low = std::min(b.low, p);
    }
    b.close = static_cast<float>(now >= close ? dayClose(symbol, day) : priceAt(symbol, now, 0));
    // Widened at the end because the close need not be among the samples.
    b.high = std::max({b.high, b.close, b.open});
    b.low = std::min({b.low, b.close, b.open});
    // Drawn for the whole day, so a partial bar already shows the day's full volume. ranked sorts
    // by the same draw.
    b.volume = static_cast<int32_t>(100000 + hash(symbol, 7, static_cast<uint64_t>(day)) % 5000000);
    out.push_back(b);
  }
  return out;
}

std::vector<Bar> Market::minuteBars(const std::string& symbol, int64_t from, int64_t to) {
  std::vector<Bar> out;
  // Rounds from up to a full minute: 61 becomes 120. The end is exclusive.
  for (int64_t t = floorDiv(from + 59, 60) * 60; t < to; t += 60) {
    if (!inSession(t)) {
      // Jump to the next session start when far from one.
      int64_t day = dayStart(t);
      int64_t open = day + kSessionOpen * 60;
      // One minute short of the open, because the loop adds 60 before the next test. After the
      // close the jump goes to the next day's open, and days without trading are passed in the
      // same way.
      if (t < open) t = open - 60;
      else t = day + kDay + kSessionOpen * 60 - 60;
      continue;
    }
    Bar b;
    b.time = t;
    b.open = static_cast<float>(priceAt(symbol, t, 0));
    b.close = static_cast<float>(priceAt(symbol, t + 59, 0));
    // Taking the absolute value keeps high at or above, and low at or below, both open and close.
    double wiggle = std::abs(normal(symbol, 8, static_cast<uint64_t>(t))) * 0.0005 * b.open;
    b.high = static_cast<float>(std::max(b.open, b.close) + wiggle);
    b.low = static_cast<float>(std::min(b.open, b.close) - wiggle);
    b.volume = static_cast<int32_t>(100 + hash(symbol, 9, static_cast<uint64_t>(t)) % 20000);
    out.push_back(b);
  }
  return out;
}

// A symbol with recorded ticks answers from them alone, even when none lies in the span. Otherwise
// each session minute has three trades, at seconds 10, 30 and 50.
std::vector<Tick> Market::ticks(const std::string& symbol, int64_t from, int64_t to) {
  std::vector<Tick> out;
  Series& s = series(symbol);
  if (!s.recordedTicks.empty()) {
    for (const Tick& t : s.recordedTicks)
      if (t.time >= from && t.time < to) out.push_back(t);
    return out;
  }
  // From the minute that holds `from`: its later trades belong to the span.
  for (const Bar& b : minuteBars(symbol, floorDiv(from, 60) * 60, to)) {
    for (int k = 0; k < 3; ++k) {
      Tick t;
      t.time = b.time + 10 + 20 * k;
      // The minutes at both ends may stick out of the span. With from at second 25 of a minute,
      // the trade at second 10 is dropped.
      if (t.time < from || t.time >= to) continue;
      t.price = static_cast<float>(priceAt(symbol, t.time, 0));
      t.volume = 100 * static_cast<int32_t>(1 + hash(symbol, 10, static_cast<uint64_t>(t.time)) % 50);
      out.push_back(t);
    }
  }
  return out;
}

Fundamentals Market::fundamentals(const std::string& symbol, int64_t now) {
  Fundamentals f;
  int64_t day = dayStart(now);
  // Steps back to the latest trading day, over at most 14 days.
  for (int k = 0; k < 14 && !isTradingDay(day); ++k) day -= kDay;
  f.date = day;
  // Quotes at the end of that day, or now if that is earlier, so a weekend shows Friday's figures.
  const Quote q = quote(symbol, std::min(now, day + kDay - 1));
  f.pe = q.pe;
  f.eps = q.eps;
  f.dividend = static_cast<double>(hash(symbol, 16) % 300) / 100.0;
  return f;
}

Quote Market::quote(const std::string& symbol, int64_t now, uint64_t step) {
  Quote q;
  q.symbol = symbol;
  static const char* const kinds[] = {"Corporation", "Industries", "Holdings", "Group", "Systems"};
  q.description = symbol + " " + kinds[hash(symbol, 11) % 5];
  int64_t day = floorDiv(now, kDay);
  q.previousClose = std::round(dayClose(symbol, day - 1) * 100) / 100;
  q.last = priceAt(symbol, now, step);
  // Compares with one second and one step earlier; an unchanged price counts as up. Step 0 is kept
  // at 0 because the unsigned value would wrap.
  double before = priceAt(symbol, now - 1, step ? step - 1 : 0);
  q.direction = q.last >= before ? 1 : -1;
  // Empty before the open and on days without trading, when the last price has to serve as high
  // and low.
  std::vector<Bar> today = dailyBars(symbol, now, now);
  if (!today.empty()) {
    // The last price carries the step's variation, which the bar does not, so it may lie outside
    // the bar's range.
    q.high = std::max<double>(today.back().high, q.last);
    q.low = std::min<double>(today.back().low, q.last);
    q.totalVolume = today.back().volume;
  } else {
    q.high = q.low = q.last;
  }
  q.bid = std::round((q.last - 0.01) * 100) / 100;
  q.ask = std::round((q.last + 0.01) * 100) / 100;
  q.volume = 100 * static_cast<int32_t>(1 + hash(symbol, 12, step) % 20);
  q.bidSize = 100 * static_cast<int32_t>(1 + hash(symbol, 13, step) % 50);
  q.askSize = 100 * static_cast<int32_t>(1 + hash(symbol, 14, step) % 50);
  // Starts from the previous close and samples every fifth day of the last 365, so a peak between
  // samples can be missed.
  q.yearHigh = q.yearLow = q.previousClose;
  for (int64_t d = day - 365; d < day; d += 5) {
    double c = dayClose(symbol, d);
    q.yearHigh = std::max(q.yearHigh, c);
    q.yearLow = std::min(q.yearLow, c);
  }
  q.yearHigh = std::round(q.yearHigh * 100) / 100;
  q.yearLow = std::round(q.yearLow * 100) / 100;
  q.pe = 10 + static_cast<double>(hash(symbol, 15) % 2000) / 100.0;
  // Derived from price and ratio so that the three agree: a price of 50 at a ratio of 20 gives
  // 2.50.
  q.eps = std::round(q.last / q.pe * 100) / 100;
  q.exchange = static_cast<int32_t>(hash(symbol, 16) % 3);
  q.lastTradeTime = inSession(now) ? now : dayStart(now) + kSessionClose * 60 - 1;
  return q;
}

// Each half hour has one headline, made from its slot number alone. The search runs from the
// newest slot backwards, ignores case, and stops at max matches or after 400 slots, a little over
// eight days.
std::vector<Headline> Market::headlines(const std::string& text, int64_t now, int max) {
  static const char* const templates[] = {
      "%s reports quarterly earnings above estimates", "%s shares move on analyst upgrade",
      "%s announces new product line",                 "%s names new chief financial officer",
      "%s board approves dividend",                    "%s expands overseas operations"};
  static const char* const sources[] = {"", "Market Wire", "Business Daily", "Exchange News"};
  // "*" asks for every headline (the ticker's search).
  std::string needle;
  if (text != "*")
    for (char c : text) needle += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<Headline> out;
  int64_t slot = floorDiv(now, 1800);
  for (int i = 0; i < 400 && static_cast<int>(out.size()) < max; ++i) {
    int64_t n = slot - i;
    uint64_t h = hash("news", static_cast<uint64_t>(n));
    char buf[160];
    std::snprintf(buf, sizeof buf, templates[h % 6], kUniverse[(h >> 8) % 30]);
    std::string upper;
    for (char c : std::string(buf)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!needle.empty() && upper.find(needle) == std::string::npos) continue;
    Headline hl;
    // The slot number serves as the article id, which lets story find the headline again without
    // storing it.
    hl.articleId = static_cast<uint32_t>(n);
    hl.text = buf;
    hl.source = static_cast<uint8_t>(1 + (h >> 16) % 3);
    hl.sourceText = sources[hl.source];
    hl.time = static_cast<int32_t>(n * 1800);
    out.push_back(hl);
  }
  return out;
}

std::string Market::story(uint32_t articleId) {
  // One second into the article's slot, so with an empty search text the first result is that
  // slot's headline. Article 1000 gives time 1800001, which is slot 1000 again.
  auto hl = headlines("", static_cast<int64_t>(articleId) * 1800 + 1, 1);
  std::string head = hl.empty() ? "Market update" : hl.front().text;
  return head + "\r\n\r\nThis story was generated by the local data server for article " +
         std::to_string(articleId) + ". Prices and events in it are simulated.";
}

// A name other than the two index names is taken as an option underlying, with or without "OPT:".
// "OPT:IBM" gives 16 names starting with "IBM AC5"; an unsuitable name gives an empty list.
std::vector<std::string> Market::list(const std::string& name) {
  std::vector<std::string> out;
  if (name == "DOW30" || name == "DOW") {
    for (const char* s : kUniverse) out.push_back(s);
    return out;
  }
  std::string underlying = name.rfind("OPT:", 0) == 0 ? name.substr(4) : name;
  if (!validSymbol(underlying) || underlying.size() > 8) return out;
  // An option chain: calls and puts over four strikes.
  for (char month : {'A', 'B'})
    for (int strike = 1; strike <= 4; ++strike)
      for (const char* side : {"C", "P"})
        out.push_back(underlying + " " + month + side + std::to_string(strike * 5));
  return out;
}

namespace {

struct Named {
  const char* symbol;
  const char* description;
};
const Named kIndices[] = {{"DJIA", "Dow Jones Industrial Average"}, {"SPX", "S&P 500 Index"},
                          {"COMP", "Nasdaq Composite"}};
const Named kFunds[] = {{"VFINX", "Vanguard 500 Index Fund"}, {"FMAGX", "Fidelity Magellan Fund"},
                        {"VWELX", "Vanguard Wellington Fund"}};
const Named kMoneyMarkets[] = {{"SPAXX", "Fidelity Government Money Market"}};
const Named kBonds[] = {{"TNX", "Ten-Year Treasury Note"}};
const Named kFutureRoots[] = {{"ES", "S&P 500 E-mini"}, {"GC", "Gold"}, {"CL", "Crude Oil"}};
// Indexed by month from 0, so January is F and December is Z.
constexpr char kMonthCodes[] = "FGHJKMNQUVXZ";
constexpr int kExpirations = 4;     // monthly, the first a month away
constexpr double kStrikeStep = 5.0;
// With the strike at the money this makes at most nine strikes per expiration.
constexpr int kStrikesEachSide = 4;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The block must hold at least 24 bytes; null gives the default filter. memcpy is used because the
// fields may be unaligned, and they are read in the machine's own byte order.
ChainFilter ChainFilter::read(const uint8_t* b) {
  ChainFilter f;
  if (!b) return f;
  std::memcpy(&f.flags, b + 4, 4);
  std::memcpy(&f.first, b + 8, 4);
  std::memcpy(&f.second, b + 12, 4);
  uint32_t third = 0, fourth = 0;
  std::memcpy(&third, b + 16, 4);
  std::memcpy(&fourth, b + 20, 4);
  // Steps travel as an integer with no second value; a range as two floats.
  if (fourth == 0) {
    f.steps = third;
  } else {
    std::memcpy(&f.low, &third, 4);
    std::memcpy(&f.high, &fourth, 4);
  }
  return f;
}

// Covers the kinds search answers and the three contract kinds that chain answers.
bool Market::catalogueKind(int kind) {
  switch (kind) {
    case kListStock: case kListIndex: case kListFuture: case kListFund: case kListMoneyMarket: case kListBond:
    case kListStockOption: case kListFutureOption: case kListFutureRoot: case kListOptionRoot:
      return true;
    default:
      return false;
  }
}

std::vector<Listing> Market::search(int kind, const std::string& prefix, int64_t now) {
  const std::string want = upper(prefix);
  std::vector<Listing> out;
  // Matches from the start of the symbol without regard to the prefix's case. An empty prefix
  // matches everything.
  const auto take = [&](const std::string& symbol, const std::string& description, const std::string& underlying) {
    if (symbol.compare(0, want.size(), want) != 0) return;
    Listing l;
    l.symbol = symbol;
    l.description = description;
    l.underlying = underlying;
    l.type = kind;
    out.push_back(l);
  };
  const auto named = [&](const auto& table) {
    for (const Named& n : table) take(n.symbol, n.description, "");
  };
  switch (kind) {
    case kListStock:
      for (const char* s : kUniverse) take(s, quote(s, now).description, "");
      break;
    case kListIndex: named(kIndices); break;
    case kListFund: named(kFunds); break;
    case kListMoneyMarket: named(kMoneyMarkets); break;
    case kListBond: named(kBonds); break;
    case kListFutureRoot:
      for (const Named& n : kFutureRoots) take(n.symbol, n.description, n.symbol);
      break;
    case kListOptionRoot:
      for (const char* s : kUniverse) take(s, quote(s, now).description + " options", s);
      break;
    default:
      break;
  }
  std::sort(out.begin(), out.end(), [](const Listing& a, const Listing& b) { return a.symbol < b.symbol; });
  return out;
}

std::vector<Listing> Market::chain(int kind, const std::string& rootName, const ChainFilter& filter, int64_t now) {
  std::vector<Listing> out;
  const std::string root = upper(rootName);
  const bool futureRoot = std::any_of(std::begin(kFutureRoots), std::end(kFutureRoots),
                                      [&](const Named& n) { return root == n.symbol; });
  const bool stockRoot = std::any_of(std::begin(kUniverse), std::end(kUniverse),
                                     [&](const char* s) { return root == s; });
  // Stock options need a root from the stock table, and the other contract kinds a future root. An
  // unknown root or a wrong kind gives an empty list.
  if (kind == kListStockOption ? !stockRoot : !futureRoot) return out;
  if (kind != kListFuture && kind != kListStockOption && kind != kListFutureOption) return out;
  int64_t today = dayStart(now);
  int civilYear = 0, civilMonth = 0, civilDay = 0;
  civil(floorDiv(today, kDay), &civilYear, &civilMonth, &civilDay);
  const double price = priceAt(root, now, 0);
  // The strike nearest the price: 102.4 / 5 rounds to 20, which gives 100.
  const double atm = std::round(price / kStrikeStep) * kStrikeStep;
  int taken = 0;
  for (int e = 1; e <= kExpirations; ++e) {
    const int64_t expiration = today + 30 * e * kDay;
    const uint32_t value = toDateValue(expiration);
    // Flag 1 reads first and second as an inclusive range of expiration dates, while flag 2 reads
    // first as the number of expirations to return.
    if ((filter.flags & 1) && (value < filter.first || value > filter.second)) continue;
    if ((filter.flags & 2) && taken >= static_cast<int>(filter.first)) break;
    ++taken;
    // Counts months from 0 and carries into the year. In November 1999 the second expiration gives
    // (10 + 2) % 12 = 0 and year 2000, so the code is F0.
    const int month = (civilMonth - 1 + e) % 12;
    const int year = (civilYear + (civilMonth - 1 + e) / 12) % 10;
    const std::string code = std::string(1, kMonthCodes[month]) + std::to_string(year);
    if (kind == kListFuture) {
      Listing l;
      l.symbol = root + code;
      l.description = root + " future " + code;
      l.underlying = root;
      l.type = kind;
      l.expiration = expiration;
      l.openInterest = static_cast<int32_t>(1000 + hash(l.symbol, 21) % 50000);
      out.push_back(l);
      continue;
    }
    for (int k = -kStrikesEachSide; k <= kStrikesEachSide; ++k) {
      const double strike = atm + k * kStrikeStep;
      // A low price would put the lower strikes at or below zero.
      if (strike <= 0) continue;
      if (filter.flags & 8) {
        // A high bound other than 0 marks a price range. Otherwise steps counts strikes on each
        // side, so 2 keeps five of them.
        if (filter.high != 0) {
          if (strike < filter.low || strike > filter.high) continue;
        } else if (std::abs(k) > static_cast<int>(filter.steps)) {
          continue;
        }
      }
      for (int side = 1; side <= 2; ++side) {
        // Flag 16 leaves out the calls and flag 32 the puts.
        if (side == 1 && (filter.flags & 16)) continue;
        if (side == 2 && (filter.flags & 32)) continue;
        Listing l;
        char text[48];
        // Gives names such as "IBM F0C100"; %g prints whole strikes without decimals.
        std::snprintf(text, sizeof text, "%s %s%c%g", root.c_str(), code.c_str(), side == 1 ? 'C' : 'P', strike);
        l.symbol = text;
        std::snprintf(text, sizeof text, "%s %s %g %s", root.c_str(), code.c_str(), strike, side == 1 ? "Call" : "Put");
        l.description = text;
        l.underlying = root;
        l.type = kind;
        l.expiration = expiration;
        l.putCall = side;
        l.strike = static_cast<float>(strike);
        // Drawn from the contract's symbol, so it stays the same from call to call.
        l.openInterest = static_cast<int32_t>(hash(l.symbol, 22) % 20000);
        out.push_back(l);
      }
    }
  }
  return out;
}

// A negative count means 10, and 0 gives an empty list.
std::vector<std::string> Market::ranked(int kind, int count, int64_t now) {
  if (count < 0) count = 10;
  std::vector<std::pair<double, std::string>> keyed;
  for (const char* s : kUniverse) {
    double prev = dayClose(s, floorDiv(now, kDay) - 1);
    double last = priceAt(s, now, 0);
    // The sort is ascending, so keys that should come first when large are negated: a rise from
    // 100 to 110 gives -1.1 and precedes a fall to 90 with -0.9. Kind 2 puts the biggest losers
    // first, and kind 3 the largest volume.
    double key = kind == 1 ? -(last / prev) : kind == 2 ? last / prev : kind == 3 ? -static_cast<double>(hash(s, 7, static_cast<uint64_t>(floorDiv(now, kDay))) % 5000000) : 0;
    keyed.emplace_back(key, s);
  }
  // Pairs compare by key and then by name, so ties, and kinds whose keys are all 0, come out
  // alphabetically.
  std::stable_sort(keyed.begin(), keyed.end());
  std::vector<std::string> out;
  for (auto& k : keyed) {
    if (static_cast<int>(out.size()) >= count) break;
    out.push_back(k.second);
  }
  return out;
}

// Adds the records to any already held and returns the number of symbols with at least one good
// line. Bad lines and names are reported and skipped, and errors may be null.
int Market::loadRecorded(const std::string& folder, std::vector<std::string>* errors) {
  std::vector<std::string> names;
  std::string list = folder + "/";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  if (ec && errors) errors->push_back(folder + ": " + ec.message());
  // Directory order is unspecified; sorting makes the order of loading and of error messages
  // repeatable.
  std::sort(names.begin(), names.end());
  std::set<std::string> symbols;
  for (const std::string& n : names) {
    // The length test makes sure something is left for the symbol once the ending is cut off.
    bool eod = n.size() > 8 && n.substr(n.size() - 8) == ".eod.csv";
    bool tick = n.size() > 10 && n.substr(n.size() - 10) == ".ticks.csv";
    if (!eod && !tick) continue;
    std::string symbol = n.substr(0, n.size() - (eod ? 8 : 10));
    if (!validSymbol(symbol)) {
      if (errors) errors->push_back(n + ": not a symbol");
      continue;
    }
    std::ifstream in(list + n);
    std::string line;
    int lineNo = 0, good = 0;
    Series& s = series(symbol);
    while (std::getline(in, line)) {
      // Counted before blank and '#' lines are skipped, so messages give the line's real place in
      // the file.
      ++lineNo;
      if (line.empty() || line[0] == '#') continue;
      std::replace(line.begin(), line.end(), ',', ' ');
      std::istringstream f(line);
      if (eod) {
        std::string date;
        Bar b;
        int y = 0, m = 0, d = 0;
        if (!(f >> date >> b.open >> b.high >> b.low >> b.close >> b.volume) ||
            std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31 ||
            b.low > b.high) {
          if (errors) errors->push_back(n + ":" + std::to_string(lineNo) + ": not a daily record");
          continue;
        }
        // Open interest is an optional last field, so its absence is not an error.
        f >> b.openInterest;
        b.time = daysFromCivil(y, m, d) * kDay;
        s.recordedDays.push_back(b);
      } else {
        Tick t;
        int kind = 0;
        if (!(f >> t.time >> t.price >> t.volume) || t.price <= 0) {
          if (errors) errors->push_back(n + ":" + std::to_string(lineNo) + ": not a tick");
          continue;
        }
        // The kind is optional too, and a value outside 0..2 is stored as 0.
        if (f >> kind) t.kind = static_cast<uint8_t>(kind < 0 || kind > 2 ? 0 : kind);
        s.recordedTicks.push_back(t);
      }
      ++good;
    }
    // dayClose and recordedTickAt stop at the first later record, so both lists must be in time
    // order. The stable sort keeps ticks of the same second in file order, and the last of them
    // gives the price.
    std::sort(s.recordedDays.begin(), s.recordedDays.end(), [](const Bar& a, const Bar& b) { return a.time < b.time; });
    std::stable_sort(s.recordedTicks.begin(), s.recordedTicks.end(),
                     [](const Tick& a, const Tick& b) { return a.time < b.time; });
    if (good) symbols.insert(symbol);
  }
  return static_cast<int>(symbols.size());
}

}  // namespace dataserver
