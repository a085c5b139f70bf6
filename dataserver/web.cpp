/*
 * Answers HTTP requests for simulated market data as text: daily bars as CSV, fundamentals and
 * headlines as tab-separated lines, stories as plain text. The path selects the branch, which
 * checks its parameters, asks the shared market for data up to the current time and formats the
 * result. Dates arrive as Julian day numbers, are turned into seconds since 1970 for the market,
 * and leave as YYYYMMDD in UTC.
 */
#include "dataserver/web.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace dataserver {

namespace {

httpserver::Response plain(int status, const std::string& text) {
  httpserver::Response r;
  r.status = status;
  r.body = text + "\n";
  return r;
}

// A Julian day number parameter; false when absent or not a number.
bool julianParam(const httpserver::Request& request, const char* name, int64_t* out) {
  std::string v = request.param(name);
  char* end = nullptr;
  long long n = std::strtoll(v.c_str(), &end, 10);
  // The bounds keep the later conversion to seconds small, and they also reject numbers too long
  // for strtoll, which clamps them to its extremes.
  if (v.empty() || *end || n < kJulianDayOf1970 || n > kJulianDayOf1970 + 200 * 366) return false;
  *out = n;
  return true;
}

// Gives midnight UTC at the start of the day: kJulianDayOf1970 + 1 becomes 86400.
int64_t secondsOfJulian(int64_t julian) { return (julian - kJulianDayOf1970) * 86400; }

}  // namespace

std::string dateNumber(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  tm d{};
  gmtime_r(&t, &d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.tm_year + 1900, d.tm_mon + 1, d.tm_mday);
  return buf;
}

// A fixedNow_ of 0 selects the real clock, so the epoch itself cannot be the fixed time.
int64_t WebInterface::now() const { return fixedNow_ ? fixedNow_ : static_cast<int64_t>(std::time(nullptr)); }

httpserver::Response WebInterface::answer(const httpserver::Request& request) {
  const std::string& path = request.path;
  // Held until the answer is built, so requests to this object use market_ one at a time.
  std::lock_guard<std::mutex> lock(mu_);
  if (path.rfind("/eod/", 0) == 0) {
    const std::string symbol = path.substr(5);
    if (!Market::validSymbol(symbol)) return plain(404, "unknown symbol " + symbol);
    int64_t from = 0, to = 0;
    if (!julianParam(request, "from", &from) || !julianParam(request, "to", &to) || to < from)
      return plain(400, "from and to must be Julian day numbers, from <= to");
    std::string period = request.param("period");
    if (!period.empty() && period != "D") return plain(400, "period " + period + " is not served (only D)");
    // The day named by to is included up to its last second, but never past now: kJulianDayOf1970
    // + 1 gives at most 172799.
    const int64_t until = std::min(now(), secondsOfJulian(to + 1) - 1);
    httpserver::Response r;
    r.contentType = "text/csv";
    char line[160];
    for (const Bar& b : market_.dailyBars(symbol, secondsOfJulian(from), until)) {
      std::snprintf(line, sizeof line, "%s,%.4f,%.4f,%.4f,%.4f,%d\r\n", dateNumber(b.time).c_str(), b.open, b.high,
                    b.low, b.close, b.volume);
      r.body += line;
    }
    return r;
  }
  if (path.rfind("/fund/", 0) == 0) {
    const std::string symbol = path.substr(6);
    if (!Market::validSymbol(symbol)) return plain(404, "unknown symbol " + symbol);
    const Fundamentals f = market_.fundamentals(symbol, now());
    httpserver::Response r;
    r.contentType = "text/tab-separated-values";
    char line[200];
    std::snprintf(line, sizeof line, "%s\t%s\t%.2f\t%.2f\t%.2f\r\n", symbol.c_str(), dateNumber(f.date).c_str(), f.eps,
                  f.dividend, f.pe);
    r.body = std::string(kFundamentalsHeader) + "\r\n" + line;
    return r;
  }
  if (path == "/news") {
    int max = std::atoi(request.param("max").c_str());
    // A missing or unreadable max reads as 0 and gives 20; so does 201, which is not cut to 200.
    if (max <= 0 || max > 200) max = 20;
    httpserver::Response r;
    r.contentType = "text/tab-separated-values";
    for (const Headline& h : market_.headlines(request.param("symbol"), now(), max))
      r.body += std::to_string(h.articleId) + "\t" + std::to_string(h.time) + "\t" + h.text + "\r\n";
    return r;
  }
  if (path.rfind("/story/", 0) == 0) {
    char* end = nullptr;
    unsigned long id = std::strtoul(path.c_str() + 7, &end, 10);
    // An empty id needs its own test, since strtoul would read it as 0 with nothing left over.
    if (path.size() == 7 || *end) return plain(404, "no story " + path.substr(7));
    std::string text = market_.story(static_cast<uint32_t>(id));
    if (text.empty()) return plain(404, "no story " + path.substr(7));
    return plain(200, text);
  }
  return plain(404, "not found: " + path);
}

}  // namespace dataserver
