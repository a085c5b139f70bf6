#pragma once
// The protocol side of the stand-in data server: accepts connections on the
// message stream, takes logons and answers every request kind from the
// simulated market. Tests script it with commands (logon rules, silence,
// drops, broadcasts, server logoffs, bursts of quotes); everything it does
// is told as one line per event, and passwords are never among them.
//
// A streaming request gets, at every step of the market, everything since the
// step before (every trade, each finished minute bar, the day's bar so far),
// so a client that counts trades misses none. Quote field 6 is a Julian day
// number, because a date in seconds would not fit the field's signed 32 bits.
// The program (main.cpp) serves under its own name, zevdataserver, or as
// "VERUZUVERO", the name the client starts; with --control it reads these
// commands from standard input, which is how tests drive it as a real
// process.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Net/NetStream.h"
#include "dataserver/market.h"

namespace dataserver {

struct Options {
  uint16_t port = 11002;
  uint32_t address = 0;  // network order; 0: 127.0.0.1
  bool local = true;     // the local data server (else a network server)
  uint64_t seed = 1;
  int64_t startTime = 0;  // simulated seconds since 1970; 0: now
  int tickMs = 1000;      // real milliseconds between market steps; 0: on command only
  int stepSeconds = 1;    // simulated seconds per step
  std::string dataDir;
  // The program version that an accepted logon announces; below 0: the
  // update level the client's own logon carries, so that an installed
  // program is never offered an update that does not exist.
  int64_t latestVersion = -1;
  // End-of-day history goes out newest first, as the protocol sends it;
  // this sends it oldest first, as some servers did.
  bool eodOldestFirst = false;
};

// The update level in a client's version code (vendor << 21, level << 14,
// product << 6, 1).
inline uint32_t updateLevelOfClientCode(uint32_t code) { return (code >> 14) & 0x7Fu; }

// The field records of a quote for the ids in fields (one byte each), with
// the terminating 0; ids the market does not keep are left out. now is the
// market's clock, whose day is the date of the quote data.
std::vector<uint8_t> quoteFieldList(const Quote& q, const std::string& fields, int64_t now);

class Server {
 public:
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens; false with the reason when the port cannot be had.
  bool start(std::string* error);
  void stop();
  // One command line; the answer ("OK ..." or "ERROR ...") goes to the
  // output too. Returns false for "quit".
  bool command(const std::string& line);
  // One market step: the clock moves on and streaming requests get updates.
  void step();
  int64_t now() const { return now_; }
  int sessions() const { return static_cast<int>(sessions_.size()); }
  Market& market() { return market_; }

  // Where event lines go (the program prints them).
  std::function<void(const std::string&)> out = [](const std::string&) {};

 private:
  struct Sub;
  struct Session;
  static int onEvent(int event, uintptr_t user, void* msg, uint32_t len);
  static void onTimer(HWND, UINT, UINT_PTR, DWORD);
  void say(const std::string& line) { out(line); }
  void accepted(Session* s);
  void closed(Session* s);
  void handle(Session* s, const uint8_t* msg, uint32_t len);
  void logon(Session* s, const uint8_t* msg, uint32_t len);
  void acceptLogon(Session* s);
  void sendEntitlements(Session* s);
  // Kind, limit and units left of one entitlement.
  struct Entitlement {
    uint32_t kind, limit, units;
  };
  void sendEntitlements(Session* s, const std::vector<Entitlement>& entitlements);
  // Set by the rights command: what every later logon gets in place of the demo plan.
  std::vector<Entitlement> plan_;
  bool hasPlan_ = false;
  bool send(Session* s, const std::vector<uint8_t>& msg);
  void dropSession(Session* s);
  void quotes(Session* s, const uint8_t* msg, uint32_t len);
  void securityList(Session* s, const uint8_t* msg, uint32_t len);
  void rankedList(Session* s, const uint8_t* msg, uint32_t len, bool third);
  void eod(Session* s, const uint8_t* msg, uint32_t len);
  void tickBars(Session* s, const uint8_t* msg, uint32_t len);
  void session(Session* s, const uint8_t* msg, uint32_t len);
  void headlines(Session* s, const uint8_t* msg, uint32_t len);
  void story(Session* s, const uint8_t* msg, uint32_t len);
  std::vector<uint8_t> quoteFields(const Quote& q, const std::string& fields) {
    return quoteFieldList(q, fields, now_);
  }
  std::vector<uint8_t> quoteUpdate(uint32_t id, const Quote& q, const std::string& fields);
  std::vector<uint8_t> listReply(uint32_t id, const std::vector<std::string>& symbols, const std::string& fields,
                                 bool options, uint32_t listTime = 0);
  std::vector<uint8_t> listingReply(uint32_t id, const std::vector<Listing>& listings, const std::string& fields);
  void streamUpdates(Session* s);
  void forEachSession(const std::function<void(Session*)>& f);

  Options options_;
  Market market_;
  int64_t now_ = 0;
  uint64_t stepCount_ = 0;
  HWND timerWindow_ = nullptr;
  UINT_PTR timer_ = 0;
  bool listening_ = false;
  std::vector<std::unique_ptr<Session>> sessions_;
  // Script state.
  std::string logonRule_ = "accept";
  std::string logonArg_;
  int compressMode_ = 0;  // 0 by peer (not local: on), 1 on, 2 off
  uint32_t threshold_ = 100;
  std::vector<std::string> refusedUsers_;
};

}  // namespace dataserver
