#pragma once
// The data server's web interface (zevdataserver --http): end-of-day
// prices, current fundamentals, headlines and stories of the simulated market as the plain texts
// that the internet data-service module fetches (docs/internet-data-service.md).
#include <cstdint>
#include <mutex>
#include <string>

#include "dataserver/http_server.h"
#include "dataserver/market.h"

namespace dataserver {

class WebInterface {
 public:
  // now: the fixed simulated time, 0 for the wall clock.
  WebInterface(uint64_t seed, int64_t now) : market_(seed), fixedNow_(now) {}
  Market& market() { return market_; }
  // Answers one request (thread-safe).
  httpserver::Response answer(const httpserver::Request& request);

 private:
  int64_t now() const;
  std::mutex mu_;
  Market market_;
  int64_t fixedNow_;
};

// The header line of a /fund answer: its keys, tab-separated.
inline constexpr const char* kFundamentalsHeader = "SYMB\tDATE\tEPS\tDIV\tPE";

// "YYYYMMDD" of a moment (UTC).
std::string dateNumber(int64_t seconds);

}  // namespace dataserver
