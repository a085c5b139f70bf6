/*
 * Serves market data to clients over framed network messages, with quotes, bars, trades and news
 * drawn from the simulated Market. The network layer calls onEvent, which makes a Session for each
 * connection and passes its messages to handle; data requests are answered only after acceptLogon
 * has run. A streaming request leaves a Sub in its session under the client's request id, and
 * step() advances the server clock now_ and sends fresh data for those Subs. Text lines given to
 * command() set the logon behaviour, push messages or move time, working on the same sessions and
 * clock. start() opens the port and stop() undoes it, and callbacks reach the one Server that
 * g_server points to.
 */
#include "dataserver/server.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include "Net/NetMessages.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"

namespace dataserver {

using netmsg::Reader;
using netmsg::Writer;

namespace {

// The timer and network callbacks are given no Server, so they find it here. The constructor sets
// it, which means a second Server would take over the callbacks from the first.
Server* g_server = nullptr;

std::string hexOf(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

// Reads a fixed-width text field: stops at the first zero byte or after max bytes, so a field
// filled to its full width needs no terminator.
std::string fixed(const uint8_t* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// The end-of-day record: DateValue of noon, volume, open, close, high, low, oi.
void putPriceRecord(Writer& w, const Bar& b) {
  // The time is first brought back to midnight, so a bar stamped at any second of a day gives the
  // same noon date. Close goes before high and low, unlike the order in Bar.
  w.u32(toDateValue(Market::dayStart(b.time) + 12 * 3600)).i32(b.volume).f32(b.open).f32(b.close).f32(b.high).f32(b.low);
  w.i32(b.openInterest);
}

// Field numbers 1, 2, 4, 5 and 15 as quoteFieldList reads them: symbol, description, last,
// previous close and total volume. Ranked requests carry no field list of their own, so they get
// this one.
const char* kDefaultListFields = "\x01\x02\x04\x05\x0f";

}  // namespace

// One streaming request, kept in its session's map under the request id. kind tells streamUpdates
// which of the other members count: symbol and fields for quotes, barSpec and last for trades, b
// and count for ranked lists.
struct Server::Sub {
  uint32_t kind = 0;  // the request message type
  std::string symbol;
  std::string fields;
  int32_t type = 98;
  // Where the next update takes up. For trades and minute bars it is the start of the next range
  // to ask the market for; for headlines it is the moment of the last look.
  int64_t last = 0;   // time of the last item sent
  // Negative asks for one-minute bars, anything else for single trades.
  int barSpec = 1;
  int count = 10;
  // b is the kind of ranking handed to Market::ranked.
  int a = 0, b = 0;
};

// The state of one connection. sessions_ owns it through a unique_ptr, while the network layer
// holds its bare address as the connection's user word, so the object must not move or be freed
// before the connection is done with it.
struct Server::Session {
  NetConnection* conn = nullptr;
  bool loggedOn = false;
  // While set, send() drops what it is given and step() passes the session by, but incoming
  // messages are still handled.
  bool quiet = false;
  bool local = true;
  std::string user;
  uint32_t clientCode = 0;  // the logon's client version code
  uint32_t remote = 0;
  std::map<uint32_t, Sub> subs;
};

// The seed is read from options_ because the parameter has been moved from by then; options_ must
// therefore be declared before market_ in the class.
Server::Server(Options options) : options_(std::move(options)), market_(options_.seed) {
  // A start time of 0 takes the wall clock. From here on now_ moves only through step() and the
  // time command.
  now_ = options_.startTime ? options_.startTime : static_cast<int64_t>(std::time(nullptr));
  g_server = this;
}

Server::~Server() {
  stop();
  // Clears the pointer only if it is still this server's, so that destroying an older Server
  // leaves a newer one connected to its callbacks.
  if (g_server == this) g_server = nullptr;
}

// Loads recordings, starts the sockets, listens, then sets the timer. On failure it fills *error
// and returns false; unreadable recorded files only cause warnings.
bool Server::start(std::string* error) {
  if (!options_.dataDir.empty()) {
    std::vector<std::string> problems;
    int n = market_.loadRecorded(options_.dataDir, &problems);
    for (auto& p : problems) say("WARNING recorded file " + p);
    say("RECORDED symbols=" + std::to_string(n));
  }
  if (NetStartup(1, 1) != 0) {
    *error = "Windows Sockets would not start";
    return false;
  }
  // Without a configured address the server listens on loopback, so only clients on the same
  // machine can reach it.
  uint32_t addr = options_.address ? options_.address : NetParseAddress("127.0.0.1");
  if (!NetStreamListen(options_.port, onEvent, addr)) {
    *error = "cannot listen on " + std::string(NetFormatAddress(addr)) + ":" + std::to_string(options_.port);
    // Balances the NetStartup above. listening_ is still false here, so a later stop() will not
    // shut the sockets down a second time.
    NetShutdown();
    return false;
  }
  // Tells stop() that there is a port to free and a network layer to shut down.
  listening_ = true;
  // With tickMs at 0 there is no timer, and time advances only through the tick and time commands.
  if (options_.tickMs > 0) {
    timerWindow_ = platform::createMessageWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    // A timer without a window gets its id from SetTimer, and KillTimer needs that id later. The
    // callback runs when the thread's message loop dispatches WM_TIMER, so that loop must be
    // running.
    timer_ = SetTimer(nullptr, 0, static_cast<UINT>(options_.tickMs), onTimer);
  }
  say("LISTENING port=" + std::to_string(options_.port) + " address=" + NetFormatAddress(addr));
  return true;
}

// Can be called more than once, and the destructor calls it again: each handle or flag is reset
// after its release. The timer goes first, so no step() runs against sessions that are being
// cleared.
void Server::stop() {
  if (timer_) KillTimer(nullptr, timer_);
  timer_ = 0;
  if (timerWindow_) DestroyWindow(timerWindow_);
  timerWindow_ = nullptr;
  if (listening_) {
    NetStreamFreePort(options_.port);
    sessions_.clear();
    NetShutdown();
  }
  listening_ = false;
}

void Server::onTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (g_server) g_server->step();
}

// Entry point of the network layer. For the query event, user is the address of the connection's
// user word; for the later events it is the word's value, the Session pointer stored during the
// query.
int Server::onEvent(int event, uintptr_t user, void* msg, uint32_t len) {
  Server* self = g_server;
  if (!self) return 0;
  switch (event) {
    case kNetAcceptQuery: {
      auto s = std::make_unique<Session>();
      // The word holds the new connection until we put our session there.
      s->conn = reinterpret_cast<NetConnection*>(*reinterpret_cast<uintptr_t*>(user));
      s->remote = *static_cast<uint32_t*>(msg);
      *reinterpret_cast<uintptr_t*>(user) = reinterpret_cast<uintptr_t>(s.get());
      // The address was stored before this move, as s is empty afterwards. The Session itself
      // stays where it is on the heap, so the stored pointer holds even when the vector grows.
      self->sessions_.push_back(std::move(s));
      return 1;
    }
    case kNetAccepted:
      self->accepted(reinterpret_cast<Session*>(user));
      return 1;
    case kNetMessage:
      self->handle(reinterpret_cast<Session*>(user), static_cast<uint8_t*>(msg), len);
      return 1;
    case kNetClosed:
      self->closed(reinterpret_cast<Session*>(user));
      return 1;
  }
  return 1;
}

// compressMode_ 1 means on, 2 off, and 0 automatic, which compresses unless the peer is local. The
// compress command applies the same rule to connections already open.
void Server::accepted(Session* s) {
  bool on = compressMode_ == 1 || (compressMode_ == 0 && !NetStreamIsLocalPeer(s->conn, s->remote));
  NetStreamSetCompression(s->conn, on, threshold_);
  say(std::string("ACCEPT from=") + NetFormatAddress(s->remote) + " compress=" + (on ? "1" : "0"));
}

// Erasing the entry destroys the Session, so the log line that reads s->user has to come first and
// callers must not touch s afterwards. An address that is not in the list erases nothing.
void Server::closed(Session* s) {
  say("CLOSED user=" + s->user);
  sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(), [s](auto& p) { return p.get() == s; }),
                  sessions_.end());
}

// Returns whether the message was handed to the network layer. Quiet or disconnected sessions give
// false, which is why the burst and headline commands count only messages that went out.
bool Server::send(Session* s, const std::vector<uint8_t>& msg) {
  if (!s->conn || s->quiet) return false;
  return NetStreamSend(s->conn, msg.data(), 0) != 0;
}

// Takes the connection out of the session before closed() frees the session, then disconnects
// through the saved pointer. Once this returns, s is gone: each caller must leave without using
// it.
void Server::dropSession(Session* s) {
  NetConnection* c = s->conn;
  s->conn = nullptr;
  closed(s);
  if (c) NetStreamDisconnect(c);
}

// Calls f for each session and lets f remove sessions. It walks a copy of the pointers, because
// dropSession changes sessions_ and would upset a direct loop, and checks before each call that
// the session is still listed, so one removed by an earlier call is not touched.
void Server::forEachSession(const std::function<void(Session*)>& f) {
  std::vector<Session*> all;
  for (auto& s : sessions_) all.push_back(s.get());
  for (Session* s : all) {
    bool alive = false;
    for (auto& p : sessions_) alive = alive || p.get() == s;
    if (alive) f(s);
  }
}

// Dispatches one framed message. The first 8 bytes are the header and the reader starts after
// them, so len must be at least 8. Each request method gets the whole message and makes its own
// reader.
void Server::handle(Session* s, const uint8_t* msg, uint32_t len) {
  uint16_t type = netmsg::frameType(msg);
  say("RECV type=" + std::to_string(type) + " length=" + std::to_string(len));
  Reader r(msg + 8, len - 8);
  switch (type) {
    case netmsg::KeepAlive: return;
    case netmsg::Logon: return logon(s, msg, len);
    case netmsg::Logoff:
      say("LOGOFF user=" + s->user);
      // The session is freed here, so nothing after this may use s.
      return dropSession(s);
    case netmsg::BroadcastReply: {
      uint32_t id;
      const char* text;
      if (r.u32(&id) && r.text(&text)) say("REPLY id=" + std::to_string(id) + " text=" + text);
      return;
    }
    default: break;
  }
  // Keep-alives, logon, logoff and broadcast replies were dealt with above; everything below needs
  // an accepted logon. An early request is logged and gets no reply.
  if (!s->loggedOn) {
    say("ERROR request before logon type=" + std::to_string(type));
    return;
  }
  switch (type) {
    case netmsg::ReqQuotes: return quotes(s, msg, len);
    case netmsg::ReqSecList: return securityList(s, msg, len);
    case netmsg::ReqRanked: return rankedList(s, msg, len, false);
    case netmsg::ReqRanked3: return rankedList(s, msg, len, true);
    case netmsg::ReqEod: return eod(s, msg, len);
    case netmsg::ReqTicks: return tickBars(s, msg, len);
    case netmsg::ReqSession: return session(s, msg, len);
    case netmsg::ReqHeadlines: return headlines(s, msg, len);
    case netmsg::ReqStory: return story(s, msg, len);
    case netmsg::ModifyQuotes: {
      uint32_t id;
      const char* fields;
      if (!r.u32(&id) || !r.text(&fields)) return say("ERROR malformed 304");
      // Changes the fields of a running stream, and the next step uses them. An id without a
      // subscription changes nothing but is still logged.
      auto it = s->subs.find(id);
      if (it != s->subs.end()) it->second.fields = fields;
      say("MODIFY id=" + std::to_string(id) + " fields=" + std::to_string(std::strlen(fields)));
      return;
    }
    case netmsg::CancelEod:
    case netmsg::CancelHeadlines:
    case netmsg::CancelRanked:
    case netmsg::CancelQuotes:
    case netmsg::CancelTicks: {
      uint32_t id;
      // A cancel is exactly the 8-byte header and a 4-byte id, hence 12.
      if (!r.u32(&id) || len != 12) return say("ERROR malformed cancel");
      // All kinds of subscription share one map, so the id alone decides what ends, whichever
      // cancel type came. For a quote batch this stops one symbol: ids 10, 11 and 12 need three
      // cancels.
      s->subs.erase(id);
      say("CANCEL type=" + std::to_string(type) + " id=" + std::to_string(id));
      return;
    }
    default:
      say("IGNORED type=" + std::to_string(type));
  }
}

// Reads the logon, then lets the rule set by the logon command decide the answer. Refusals come
// first, so a user on the refused list is turned away under every rule, including accept.
void Server::logon(Session* s, const uint8_t* msg, uint32_t len) {
  // The computer name begins at offset 200 and runs to the end, so a message of 201 bytes leaves
  // it one byte.
  if (len < 201 || len > netmsg::kLogonBufferSize) return say("ERROR malformed logon length=" + std::to_string(len));
  Reader r(msg + 8, len - 8);
  uint32_t version, code, zero, stamp, local, one, flags;
  r.u32(&version);
  r.u32(&code);
  r.u32(&zero);
  r.u32(&stamp);
  r.u32(&local);
  r.u32(&one);
  r.u32(&flags);
  s->clientCode = code;
  // The header's 8 bytes and the seven numbers above make 36, where the 32-byte user field starts.
  s->user = fixed(msg + 36, 32);
  std::string openUser = fixed(msg + 150, 50);
  std::string computer = fixed(msg + 200, len - 200);
  s->local = local != 0;
  // Passwords (offsets 68 and 100) are read by nobody here and never told.
  say("LOGON user=" + s->user + " openuser=" + openUser + " local=" + std::to_string(local) + " flags=" +
      hexOf(flags) + " code=" + hexOf(code) + " stamp=" + std::to_string(stamp) + " computer=" + computer +
      " length=" + std::to_string(len));
  const std::string& rule = logonRule_;
  if (rule == "refuse" || std::find(refusedUsers_.begin(), refusedUsers_.end(), s->user) != refusedUsers_.end()) {
    // The connection stays open after a refusal, so the client may try again on it. The command's
    // argument, if given, replaces the standard text.
    send(s, Writer(netmsg::LogonRefused).u32(0).text(logonArg_.empty() ? "Invalid user id or password." : logonArg_).finish());
    return;
  }
  if (rule == "update") {
    send(s, Writer(netmsg::UpdateRequired).finish());
    return;
  }
  if (rule == "redirect") {
    // The address goes out before the drop, since afterwards there is no session to send through.
    send(s, Writer(netmsg::RedirectAddress).u32(NetParseAddress(logonArg_.c_str())).finish());
    dropSession(s);
    return;
  }
  if (rule == "silent") {
    // The client hears nothing at all: quiet makes send() discard replies, and loggedOn stays
    // false.
    s->quiet = true;
    return;
  }
  if (rule == "drop") return dropSession(s);
  // A server in local mode accepts an empty user id; otherwise one is required.
  if (!options_.local && s->user.empty()) {
    send(s, Writer(netmsg::LogonRefused).u32(0).text("A user id is required.").finish());
    return;
  }
  acceptLogon(s);
}

// Sends the tables in order, properties, exchanges, then entitlements outside local mode, and
// LogonAccepted last, so the client holds the tables by the time it is told the logon succeeded.
void Server::acceptLogon(Session* s) {
  // Properties: 10 date ranges in news searches, 12 headline sources.
  std::vector<uint8_t> props;
  netmsg::putNumberField(props, 10, 1);
  netmsg::putNumberField(props, 12, 1);
  netmsg::putNumberField(props, 15, 1);
  netmsg::putTextField(props, 20, options_.local ? "Local ZevServer" : "Zev network server");
  // A zero byte ends a list of fields; the rows and quote lists below end the same way.
  props.push_back(0);
  send(s, Writer(netmsg::PropertyTable).raw(props.data(), props.size()).finish());

  // The exchange table: rows of fields (2 name, 10 zone, 11 delay), zlib.
  struct Ex {
    const char* name;
    int zone, delay;
  } exchanges[] = {{"New York Stock Exchange", 23, 20}, {"Nasdaq", 23, 15}, {"American Stock Exchange", 23, 20}};
  std::vector<uint8_t> table;
  for (const Ex& e : exchanges) {
    std::vector<uint8_t> row;
    netmsg::putTextField(row, 2, e.name);
    netmsg::putNumberField(row, 10, e.zone);
    netmsg::putNumberField(row, 11, e.delay);
    row.push_back(0);
    // The row length counts its own two bytes and is written low byte first: a row of 20 bytes is
    // announced as 22, bytes 0x16 and 0x00.
    uint16_t n = static_cast<uint16_t>(row.size() + 2);
    table.push_back(static_cast<uint8_t>(n));
    table.push_back(static_cast<uint8_t>(n >> 8));
    table.insert(table.end(), row.begin(), row.end());
  }
  // A length of zero ends the table.
  table.push_back(0);
  table.push_back(0);
  // compressBound gives the worst-case size for the buffer; compress2 then sets zn to the real
  // size, and the resize cuts the buffer down to it before sending.
  uLongf zn = compressBound(table.size());
  std::vector<uint8_t> z(zn);
  compress2(z.data(), &zn, table.data(), table.size(), 9);
  z.resize(zn);
  send(s, Writer(netmsg::ExchangeTable).raw(z.data(), z.size()).finish());

  // Entitlements: remaining units, limits, rights, the plan's name. The
  // local server sends none: in local mode the run time grants them all.
  if (!options_.local) sendEntitlements(s);
  s->loggedOn = true;
  // A negative latestVersion means none is configured, and the level is then worked out from the
  // code the client sent at logon. Zero counts as a configured value.
  const uint32_t latest = options_.latestVersion >= 0 ? static_cast<uint32_t>(options_.latestVersion)
                                                      : updateLevelOfClientCode(s->clientCode);
  send(s, Writer(netmsg::LogonAccepted).u32(static_cast<uint32_t>(now_)).u32(latest).finish());
}

// Writes two counted tables, kind with units and then kind with limit, followed by the plan name
// with its length in front and no terminator. An entitlement of kind 16, limit 50 and units 20
// appears as 16, 20 in the first table and 16, 50 in the second.
void Server::sendEntitlements(Session* s, const std::vector<Entitlement>& entitlements) {
  Writer ent(netmsg::Entitlements);
  ent.u32(0);
  ent.u32(static_cast<uint32_t>(entitlements.size()));
  for (const Entitlement& e : entitlements) ent.u32(e.kind).u32(e.units);
  ent.u32(static_cast<uint32_t>(entitlements.size()));
  for (const Entitlement& e : entitlements) ent.u32(e.kind).u32(e.limit);
  ent.u32(1).u32(5).u32(1);
  const std::string plan = "Zev Test Service";
  ent.u32(static_cast<uint32_t>(plan.size())).raw(plan.data(), plan.size());
  send(s, ent.finish());
}

void Server::sendEntitlements(Session* s) {
  // A plan set by the rights command replaces the built-in one, even when it is empty; hasPlan_
  // tells an empty plan from none.
  if (hasPlan_) return sendEntitlements(s, plan_);
  Writer ent(netmsg::Entitlements);
  ent.u32(0);
  // Two kinds have units, but the next table gives limits for four: kinds 13 and 11 have a limit
  // only.
  ent.u32(2).u32(0x80000000u).u32(500).u32(16).u32(50);
  ent.u32(4).u32(0x80000000u).u32(500).u32(16).u32(50).u32(13).u32(10).u32(11).u32(10);
  ent.u32(1).u32(5).u32(1);
  std::string plan = "Zev Demo Service";
  ent.u32(static_cast<uint32_t>(plan.size())).raw(plan.data(), plan.size());
  send(s, ent.finish());
}

// Each byte of fields is a field number, and the values are written in the order asked for. The
// result ends with a zero byte; callers that add more fields of their own copy up to end() - 1 to
// leave it off.
std::vector<uint8_t> quoteFieldList(const Quote& q, const std::string& fields, int64_t now) {
  std::vector<uint8_t> out;
  for (unsigned char f : fields) {
    switch (f) {
      case 1: netmsg::putTextField(out, f, q.symbol); break;
      case 2: netmsg::putTextField(out, f, q.description); break;
      case 3: netmsg::putIntegerField(out, f, q.type); break;
      case 4: netmsg::putDoubleField(out, f, q.last); break;
      case 5: netmsg::putDoubleField(out, f, q.previousClose); break;
      // A day number: a DateValue in seconds would not fit a signed 32-bit number.
      case 6: netmsg::putIntegerField(out, f, julianDayOf(now)); break;
      case 7: netmsg::putIntegerField(out, f, q.flags); break;
      case 8: netmsg::putIntegerField(out, f, q.exchange); break;
      case 10: netmsg::putDoubleField(out, f, q.high); break;
      case 11: netmsg::putDoubleField(out, f, q.low); break;
      case 13: netmsg::putDoubleField(out, f, q.bid); break;
      case 14: netmsg::putDoubleField(out, f, q.ask); break;
      case 15: netmsg::putIntegerField(out, f, q.totalVolume); break;
      case 16: netmsg::putIntegerField(out, f, q.volume); break;
      case 17: netmsg::putIntegerField(out, f, q.bidSize); break;
      case 18: netmsg::putIntegerField(out, f, q.askSize); break;
      case 27: netmsg::putDoubleField(out, f, q.yearHigh); break;
      case 28: netmsg::putDoubleField(out, f, q.yearLow); break;
      case 31: netmsg::putDoubleField(out, f, q.eps); break;
      case 32: netmsg::putDoubleField(out, f, q.pe); break;
      // Unlike field 6 this sends a DateValue in seconds. The offset alone, 2,211,988,800, is
      // above the signed maximum of 2,147,483,647, so the number is carried as its 32-bit pattern
      // and reads as negative when taken as signed.
      case 57: netmsg::putIntegerField(out, f, static_cast<int32_t>(toDateValue(q.lastTradeTime))); break;
      case 58: netmsg::putIntegerField(out, f, 0); break;
      case 59: netmsg::putIntegerField(out, f, q.direction); break;
      default: break;  // fields this market does not keep are not sent
    }
  }
  out.push_back(0);
  return out;
}

// A message with one item. The 16 bytes are the 8-byte header, the item count and the id; the rest
// is the field list.
std::vector<uint8_t> Server::quoteUpdate(uint32_t id, const Quote& q, const std::string& fields) {
  auto list = quoteFields(q, fields);
  return Writer(netmsg::QuoteUpdates, 16 + list.size()).u32(1).u32(id).raw(list.data(), list.size()).finish();
}

// Answers a batch of symbols, where symbol i has the id first + i. With first 100 and three
// symbols the ids are 100, 101 and 102, and each is streamed, changed and cancelled separately.
void Server::quotes(Session* s, const uint8_t* msg, uint32_t len) {
  Reader r(msg + 8, len - 8);
  uint32_t first, count, type, streaming, limit;
  const char* fields;
  // The count is bounded before it drives the loop that reads the symbols.
  if (!r.u32(&first) || !r.u32(&count) || !r.u32(&type) || !r.u32(&streaming) || !r.u32(&limit) || !r.text(&fields) ||
      count == 0 || count > 10000)
    return say("ERROR malformed 307");
  std::vector<std::string> symbols;
  for (uint32_t i = 0; i < count; ++i) {
    const char* sym;
    if (!r.text(&sym)) return say("ERROR malformed 307 symbols");
    symbols.push_back(sym);
  }
  std::string joined;
  for (auto& sym : symbols) joined += (joined.empty() ? "" : ",") + sym;
  say("REQUEST type=307 id=" + std::to_string(first) + " count=" + std::to_string(count) + " symbols=" + joined +
      " streaming=" + std::to_string(streaming) + " length=" + std::to_string(len));
  // One message for the batch: an item per symbol.
  std::vector<uint8_t> itemBytes;
  uint32_t items = 0;
  std::vector<uint32_t> unknown;
  for (uint32_t i = 0; i < count; ++i) {
    // Only the part before a line feed is the symbol; without one, find gives npos and the whole
    // text is kept.
    std::string sym = symbols[i].substr(0, symbols[i].find('\n'));
    if (!Market::validSymbol(sym)) {
      // Remembered for later, so that one bad symbol does not hold up the others. Its id stays
      // taken, and the ids after it do not shift.
      unknown.push_back(first + i);
      continue;
    }
    auto list = quoteFields(market_.quote(sym, now_, stepCount_), fields);
    uint32_t itemId = first + i;
    // Copies the id in the machine's own byte order, which is little-endian on Windows. The items
    // are gathered apart because their count has to stand before them in the message.
    itemBytes.insert(itemBytes.end(), reinterpret_cast<uint8_t*>(&itemId), reinterpret_cast<uint8_t*>(&itemId) + 4);
    itemBytes.insert(itemBytes.end(), list.begin(), list.end());
    ++items;
    if (streaming) {
      Sub sub;
      sub.kind = netmsg::ReqQuotes;
      sub.symbol = sym;
      sub.fields = fields;
      sub.type = static_cast<int32_t>(type);
      // A request that reuses an id replaces the subscription that had it.
      s->subs[first + i] = sub;
    }
  }
  // The 12 bytes are the header and the item count. A batch without a valid symbol sends no quote
  // message.
  if (items) send(s, Writer(netmsg::QuoteUpdates, 12 + itemBytes.size()).u32(items).raw(itemBytes.data(), itemBytes.size()).finish());
  // Ends each unknown symbol's request alone, as a range of one id with status -2.
  for (uint32_t id : unknown) send(s, Writer(netmsg::RequestsEnded).u32(id).u32(1).i32(-2).finish());
}

// Builds a list reply from symbol names. With options set, each name is taken apart as an option
// symbol and the fields argument is not consulted; otherwise each symbol gets the quote fields
// asked for.
std::vector<uint8_t> Server::listReply(uint32_t id, const std::vector<std::string>& symbols, const std::string& fields,
                                       bool options, uint32_t listTime) {
  Writer w(netmsg::ListReply);
  // A ranked list ends with the time it was made, which the client hands on.
  w.u32(id).u32(static_cast<uint32_t>(symbols.size())).u32(listTime);
  for (const std::string& sym : symbols) {
    std::vector<uint8_t> list;
    if (options) {
      // "XYZ AC10": underlying, month, side, strike.
      size_t sp = sym.find(' ');
      // "XYZ AC10" gives under "XYZ" and code "AC10": month letter A, side C, and a strike of 10
      // from the third character on.
      std::string under = sym.substr(0, sp), code = sym.substr(sp + 1);
      netmsg::putTextField(list, 1, sym);
      netmsg::putTextField(list, '*', under);
      netmsg::putIntegerField(list, ',', code.size() > 1 ? code[1] : 'C');
      netmsg::putFloatField(list, '%', static_cast<float>(std::atoi(code.c_str() + 2)));
      // Expiration is counted from today's midnight: 30 days for month letter A, 60 for any other.
      netmsg::putIntegerField(list, '/', static_cast<int32_t>(toDateValue(Market::dayStart(now_) + 86400 * (code[0] == 'A' ? 30 : 60))));
      // Fields 4 and 5, last and previous close, are the underlying's and not the option's.
      auto q = quoteFields(market_.quote(under, now_, stepCount_), "\x04\x05");
      // The quote's closing zero is left off and one is pushed after it, so the row has a single
      // terminator at its very end.
      list.insert(list.end(), q.begin(), q.end() - 1);
      list.push_back(0);
    } else {
      list = quoteFields(market_.quote(sym, now_, stepCount_), fields);
    }
    w.raw(list.data(), list.size());
  }
  return w.finish();
}

// The catalogue's answer: each listing with the fields asked for (the
// quote's fields of its symbol for the others).
std::vector<uint8_t> Server::listingReply(uint32_t id, const std::vector<Listing>& listings, const std::string& fields) {
  Writer w(netmsg::ListReply);
  w.u32(id).u32(static_cast<uint32_t>(listings.size())).u32(0);
  for (const Listing& l : listings) {
    // Fields that a listing does not hold itself. They are fetched with one quote after the loop,
    // so they follow the listing's own fields whatever order the client gave.
    std::string rest;
    std::vector<uint8_t> list;
    for (unsigned char f : fields) {
      switch (f) {
        case 1: netmsg::putTextField(list, f, l.symbol); break;
        case 2: netmsg::putTextField(list, f, l.description); break;
        case 3: netmsg::putIntegerField(list, f, l.type); break;
        case ',': netmsg::putIntegerField(list, f, l.putCall); break;
        // No expiration is sent as 0; converting it would give the DateValue of 1 January 1970
        // instead.
        case '/': netmsg::putIntegerField(list, f, l.expiration ? static_cast<int32_t>(toDateValue(l.expiration)) : 0); break;
        case '%': netmsg::putFloatField(list, f, l.strike); break;
        case '*': netmsg::putTextField(list, f, l.underlying); break;
        case ')': netmsg::putIntegerField(list, f, l.openInterest); break;
        default: rest.push_back(static_cast<char>(f)); break;
      }
    }
    if (!rest.empty()) {
      // An option or future with an underlying shows the underlying's quote, other listings that
      // of their own symbol.
      auto q = quoteFields(market_.quote(l.underlying.empty() ? l.symbol : l.underlying, now_, stepCount_), rest);
      list.insert(list.end(), q.begin(), q.end() - 1);
    }
    list.push_back(0);
    w.raw(list.data(), list.size());
  }
  return w.finish();
}

// Answers from one of three sources: a filtered chain, a prefix search of the catalogue, or a
// named list.
void Server::securityList(Session* s, const uint8_t* msg, uint32_t len) {
  Reader r(msg + 8, len - 8);
  uint32_t id, type, hasFilter, flag, limit;
  const uint8_t* filter;
  const char *name, *fields;
  // The filter's bytes are read whether or not hasFilter is set, as the name and fields come after
  // them.
  if (!r.u32(&id) || !r.u32(&type) || !r.u32(&hasFilter) || !r.u32(&flag) || !r.u32(&limit) ||
      !r.bytes(&filter, netmsg::kOptionFilterSize) || !r.text(&name) || !r.text(&fields))
    return say("ERROR malformed 308");
  say("REQUEST type=308 id=" + std::to_string(id) + " name=" + name + " filter=" + std::to_string(hasFilter));
  std::string n = name;
  // The two Dow names are lists of symbols rather than prefixes, so they skip the catalogue even
  // when the type is one it answers.
  if (Market::catalogueKind(static_cast<int>(type)) && n != "DOW30" && n != "DOW") {
    // A chain needs both a filter and a futures or option type. Without the filter the same type
    // falls to the prefix search.
    const bool chain = hasFilter && (type == kListFuture || type == kListStockOption || type == kListFutureOption);
    const auto listings = chain ? market_.chain(static_cast<int>(type), n, ChainFilter::read(filter), now_)
                                : market_.search(static_cast<int>(type), n, now_);
    send(s, listingReply(id, listings, fields));
    return;
  }
  auto symbols = market_.list(hasFilter ? "OPT:" + n : n);
  // Names are read as option symbols unless the request is for a Dow list without a filter. An
  // empty list has nothing to take apart.
  bool options = hasFilter || n.rfind("OPT:", 0) == 0 || (n != "DOW30" && n != "DOW");
  send(s, listReply(id, symbols, fields, options && !symbols.empty()));
}

// Serves both ranked requests; the third form has one more number, the count. There is no
// streaming flag, so each request is also subscribed.
void Server::rankedList(Session* s, const uint8_t* msg, uint32_t len, bool third) {
  Reader r(msg + 8, len - 8);
  uint32_t id, a, b, c = static_cast<uint32_t>(-1), limit;
  if (!r.u32(&id) || !r.u32(&a) || !r.u32(&b) || (third && !r.u32(&c)) || !r.u32(&limit))
    return say("ERROR malformed ranked list");
  say("REQUEST type=" + std::to_string(third ? 313 : 306) + " id=" + std::to_string(id) + " length=" + std::to_string(len));
  Sub sub;
  sub.kind = third ? netmsg::ReqRanked3 : netmsg::ReqRanked;
  sub.a = static_cast<int>(a);
  sub.b = static_cast<int>(b);
  // A count that is negative as a signed number means the default of 10. The shorter form gets
  // there through the initial -1.
  sub.count = static_cast<int32_t>(c) < 0 ? 10 : static_cast<int>(c);
  s->subs[id] = sub;
  // Stamped with the server's clock, as a ranked list shows when it was made.
  send(s, listReply(id, market_.ranked(sub.b, sub.count, now_), kDefaultListFields, false, static_cast<uint32_t>(now_)));
}

// Sends daily bars from a given date up to the server's current day, and can keep the last one
// updated afterwards.
void Server::eod(Session* s, const uint8_t* msg, uint32_t len) {
  Reader r(msg + 8, len - 8);
  uint32_t id, value, type, streaming, limit, zero;
  uint8_t month, day;
  uint16_t year, flag;
  const char* symbol;
  if (!r.u32(&id) || !r.u8(&month) || !r.u8(&day) || !r.u16(&year) || !r.u32(&value) || !r.u16(&flag) ||
      !r.u32(&type) || !r.u32(&streaming) || !r.u32(&limit) || !r.u32(&zero) || !r.text(&symbol))
    return say("ERROR malformed 312");
  say("REQUEST type=312 id=" + std::to_string(id) + " symbol=" + symbol + " from=" + std::to_string(year) + "-" +
      std::to_string(month) + "-" + std::to_string(day) + " streaming=" + std::to_string(streaming));
  std::string sym = std::string(symbol).substr(0, std::string(symbol).find('\n'));
  // Checks each part of the date by itself. A day the month lacks still passes, and timegm carries
  // it over: 30 February 2023 becomes 2 March.
  if (!Market::validSymbol(sym) || month < 1 || month > 12 || day < 1 || day > 31) {
    send(s, Writer(netmsg::RequestsEnded).u32(id).u32(1).i32(-1).finish());
    return;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  // Read as UTC because the market's days begin at midnight UTC; mktime would shift the date by
  // the machine's time zone.
  int64_t from = static_cast<int64_t>(timegm(&tm));
  auto bars = market_.dailyBars(sym, from, now_);
  // Keeps the newest 20,000. This must come before the reversal, while the oldest bars are still
  // in front.
  if (bars.size() > 20000) bars.erase(bars.begin(), bars.end() - 20000);
  if (!options_.eodOldestFirst) std::reverse(bars.begin(), bars.end());
  // The 20 bytes are the header and the three numbers written next.
  Writer w(netmsg::EodRecords, 20 + bars.size() * netmsg::kPriceRecordSize);
  w.u32(id).u32(static_cast<uint32_t>(bars.size())).u32(1);
  for (const Bar& b : bars) putPriceRecord(w, b);
  send(s, w.finish());
  if (streaming) {
    Sub sub;
    sub.kind = netmsg::ReqEod;
    sub.symbol = sym;
    s->subs[id] = sub;
  }
}

// Sends the history of trades or minute bars and, when the request has no end, goes on streaming
// from where the history stopped.
void Server::tickBars(Session* s, const uint8_t* msg, uint32_t len) {
  Reader r(msg + 8, len - 8);
  uint32_t id, type, limit, start, end, zero;
  int16_t bars, option;
  uint16_t value;
  uint8_t flag, reserved;
  const char* symbol;
  if (!r.u32(&id) || !r.u32(&type) || !r.u32(&limit) || !r.u32(&start) || !r.u32(&end) || !r.i16(&bars) ||
      !r.i16(&option) || !r.u16(&value) || !r.u8(&flag) || !r.u8(&reserved) || !r.u32(&zero) || !r.text(&symbol))
    return say("ERROR malformed 311");
  say("REQUEST type=311 id=" + std::to_string(id) + " symbol=" + symbol + " bars=" + std::to_string(bars));
  std::string sym = std::string(symbol).substr(0, std::string(symbol).find('\n'));
  // An end of 0 means up to now and beyond. A start too small to be a DateValue reads as 0 and is
  // then lifted to the ten-day limit.
  int64_t from = fromDateValue(start), to = end ? fromDateValue(end) : now_;
  if (to > now_) to = now_;
  if (from < to - 10 * 86400) from = to - 10 * 86400;  // history is kept for ten days
  bool minutes = bars < 0;
  uint16_t kind = minutes ? 4 : 1;
  // Newest first, in batches, then an empty reply that ends the history.
  std::vector<std::vector<uint8_t>> items;
  if (Market::validSymbol(sym)) {
    if (minutes) {
      for (const Bar& b : market_.minuteBars(sym, from, to)) {
        // This writer serves only to encode one item. Its first 8 bytes are a message header,
        // which is cut off below before the item joins a batch.
        Writer w(0);
        w.u32(static_cast<uint32_t>(b.time)).i32(b.volume).f32(b.open).f32(b.close).f32(b.high).f32(b.low);
        auto m = w.finish();
        items.emplace_back(m.begin() + 8, m.end());
      }
    } else {
      for (const Tick& t : market_.ticks(sym, from, to)) {
        Writer w(0);
        w.u32(static_cast<uint32_t>(t.time)).i32(t.volume).f32(t.price).u8(t.kind);
        auto m = w.finish();
        items.emplace_back(m.begin() + 8, m.end());
      }
    }
  }
  // The market gives oldest first. Reversing the encoded items turns round the whole history, so
  // the batches follow on from one another.
  std::reverse(items.begin(), items.end());
  const size_t batch = 500;
  // 1,200 items go out as 500, 500 and 200.
  for (size_t i = 0; i < items.size(); i += batch) {
    size_t n = std::min(batch, items.size() - i);
    Writer w(netmsg::TickBars);
    w.u32(id).u16(0).u16(kind).u32(static_cast<uint32_t>(n));
    for (size_t k = 0; k < n; ++k) w.raw(items[i + k].data(), items[i + k].size());
    send(s, w.finish());
  }
  // Sent in every case, also for an unknown symbol or a range without trades, so a client waiting
  // for the end of the history gets it.
  send(s, Writer(netmsg::TickBars).u32(id).u16(0).u16(kind).u32(0).finish());
  if (!end) {
    Sub sub;
    sub.kind = netmsg::ReqTicks;
    sub.symbol = sym;
    sub.barSpec = bars;
    // The history stopped just short of to, so streaming from to neither repeats nor skips a
    // trade.
    sub.last = to;
    s->subs[id] = sub;
  }
}

// Describes the trading session and the holidays. The answer is the same for whatever symbol is
// asked about.
void Server::session(Session* s, const uint8_t* msg, uint32_t len) {
  Reader r(msg + 8, len - 8);
  uint32_t id, type;
  const char* symbol;
  if (!r.u32(&id) || !r.u32(&type) || !r.text(&symbol)) return say("ERROR malformed 310");
  say("REQUEST type=310 id=" + std::to_string(id) + " symbol=" + symbol);
  Writer w(netmsg::SessionInfo);
  w.u32(id).u32(1);
  // SESSION_INFO: one session 09:30-16:00 Monday to Friday in zone 23.
  w.u16(38).u8(1).u8(0).u8(0).u8(0);
  w.u16(0x44).u16(0).u16(0).u16(0);
  // Times hold the hour in the high byte and the minute in the low one: 9:30 is 9 * 256 + 30 =
  // 2334, and 16:00 below is 4096.
  w.u16((9 << 8) | 30).u16(0).u16(0).u16(0);
  w.u16(16 << 8).u16(0).u16(0).u16(0);
  w.u16(0).u8(23).u8(0).u8(1).u8(1).u16(0x44);
  // HOLIDAYS_INFO for this year and the next.
  std::time_t t = static_cast<std::time_t>(now_);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // tm_year counts from 1900, so adding 1901 gives next year. The year is that of the server's
  // clock, which may differ from the real one.
  std::vector<Holiday> days = Market::holidays(tm.tm_year + 1900), next = Market::holidays(tm.tm_year + 1901);
  days.insert(days.end(), next.begin(), next.end());
  w.u16(static_cast<uint16_t>(days.size())).u8(1).u8(0);
  for (const Holiday& h : days)
    w.u16(0).u8(static_cast<uint8_t>(h.month)).u8(static_cast<uint8_t>(h.day)).u16(static_cast<uint16_t>(h.year)).u16(4).u16(0xFFFF);
  send(s, w.finish());
}

// Searches headlines and can leave a subscription for new ones. sources is the number of bytes
// that follow the text; they are stepped over, and a message too short to hold them is refused.
void Server::headlines(Session* s, const uint8_t* msg, uint32_t len) {
  Reader r(msg + 8, len - 8);
  uint32_t id, byKeyword, caseSensitive, whole, max, sources, start, end, streaming, limit;
  const char* text;
  if (!r.u32(&id) || !r.u32(&byKeyword) || !r.u32(&caseSensitive) || !r.u32(&whole) || !r.u32(&max) ||
      !r.u32(&sources) || !r.u32(&start) || !r.u32(&end) || !r.u32(&streaming) || !r.u32(&limit) || !r.text(&text) ||
      !r.skip(sources))
    return say("ERROR malformed 201");
  say("REQUEST type=201 id=" + std::to_string(id) + " text=" + text + " max=" + std::to_string(max) +
      " sources=" + std::to_string(sources));
  // The limit is applied while max is still unsigned, so 0xFFFFFFFF becomes 1000 and not -1.
  auto list = market_.headlines(text, now_, static_cast<int>(std::min<uint32_t>(max, 1000)));
  Writer w(netmsg::Headlines);
  w.u32(id).u32(static_cast<uint32_t>(list.size()));
  // The last byte is 1 for headlines that answer a search and 0 for those pushed later.
  for (const Headline& h : list) w.text(h.text).text(h.sourceText).u8(h.source).u32(h.articleId).i32(h.time).u8(1);
  send(s, w.finish());
  if (streaming) {
    Sub sub;
    sub.kind = netmsg::ReqHeadlines;
    sub.symbol = text;
    // Counts the current half hour as seen, so the first pushed headline comes in a later one.
    sub.last = now_;
    s->subs[id] = sub;
  }
}

void Server::story(Session* s, const uint8_t* msg, uint32_t len) {
  Reader r(msg + 8, len - 8);
  uint32_t id, article, limit;
  uint8_t source;
  if (!r.u32(&id) || !r.u32(&article) || !r.u32(&limit) || !r.u8(&source)) return say("ERROR malformed 202");
  say("REQUEST type=202 id=" + std::to_string(id) + " article=" + std::to_string(article));
  send(s, Writer(netmsg::Story).u32(id).u32(article).text(market_.story(article)).finish());
}

// Sends what is new for each subscription at now_. sub is a reference, so changes to last carry
// over to the next step.
void Server::streamUpdates(Session* s) {
  for (auto& [id, sub] : s->subs) {
    switch (sub.kind) {
      case netmsg::ReqQuotes:
        send(s, quoteUpdate(id, market_.quote(sub.symbol, now_, stepCount_), sub.fields));
        break;
      case netmsg::ReqEod: {
        // From now to now gives today's bar alone, as built so far; on a day without one nothing
        // is sent.
        auto bars = market_.dailyBars(sub.symbol, now_, now_);
        if (bars.empty()) break;
        Writer w(netmsg::EodRecords);
        w.u32(id).u32(1).u32(1);
        putPriceRecord(w, bars.back());
        send(s, w.finish());
        break;
      }
      case netmsg::ReqTicks: {
        if (sub.barSpec < 0) {
          // Stops at the last full minute, so a bar is not sent while it is still growing. At
          // 10:05:40 the range ends before 10:05:00 and the newest bar is that of 10:04.
          auto bars = market_.minuteBars(sub.symbol, sub.last, now_ - now_ % 60);
          if (bars.empty()) break;
          Writer w(netmsg::TickBars);
          // The 1 after the id marks a live update; replies with history have 0 there.
          w.u32(id).u16(1).u16(4).u32(static_cast<uint32_t>(bars.size()));
          for (const Bar& b : bars) w.u32(static_cast<uint32_t>(b.time)).i32(b.volume).f32(b.open).f32(b.close).f32(b.high).f32(b.low);
          // Moves on by the bars actually received. When there are none, last stays put and the
          // next step asks for the same range again.
          sub.last = bars.back().time + 60;
          send(s, w.finish());
        } else {
          // The end is exclusive, so now_ + 1 takes in a trade at this very second, and the next
          // range starts right after it.
          auto ticks = market_.ticks(sub.symbol, sub.last, now_ + 1);
          sub.last = now_ + 1;
          if (ticks.empty()) break;
          Writer w(netmsg::TickBars);
          w.u32(id).u16(1).u16(1).u32(static_cast<uint32_t>(ticks.size()));
          for (const Tick& t : ticks) w.u32(static_cast<uint32_t>(t.time)).i32(t.volume).f32(t.price).u8(t.kind);
          send(s, w.finish());
        }
        break;
      }
      case netmsg::ReqHeadlines: {
        // Looks once in each half hour of the clock: 10:29:59 and 10:30:00 fall in different ones,
        // 10:00 and 10:29 in the same.
        if (now_ / 1800 == sub.last / 1800) break;
        sub.last = now_;
        auto list = market_.headlines(sub.symbol, now_, 1);
        // A newest headline more than half an hour old is not news and is left out.
        if (list.empty() || list.front().time < now_ - 1800) break;
        Writer w(netmsg::Headlines);
        w.u32(id).u32(1);
        const Headline& h = list.front();
        w.text(h.text).text(h.sourceText).u8(h.source).u32(h.articleId).i32(h.time).u8(0);
        send(s, w.finish());
        break;
      }
      case netmsg::ReqRanked:
      case netmsg::ReqRanked3:
        // Ranked lists go out on every tenth value of the step count. The burst command raises
        // that count too, so it shifts the rhythm.
        if (stepCount_ % 10 == 0) send(s, listReply(id, market_.ranked(sub.b, sub.count, now_), kDefaultListFields, false, static_cast<uint32_t>(now_)));
        break;
    }
  }
}

// Time moves first, so the updates describe the new moment. Quiet sessions are passed over without
// touching their subscriptions, and so receive the trades and minute bars they missed once they
// may talk again.
void Server::step() {
  now_ += options_.stepSeconds;
  ++stepCount_;
  forEachSession([this](Session* s) {
    if (s->loggedOn && !s->quiet) streamUpdates(s);
  });
}

// Runs one line of text. Only quit returns false; a line with an error is reported and returns
// true, so the caller goes on reading. Rules and clock changes last until another command alters
// them.
bool Server::command(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  auto ok = [&] { say("OK " + cmd); };
  auto bad = [&](const std::string& why) { say("ERROR " + cmd + ": " + why); };
  // Blank lines and lines starting with # are skipped without an OK.
  if (cmd.empty() || cmd[0] == '#') return true;
  if (cmd == "quit") {
    ok();
    return false;
  }
  if (cmd == "logon") {
    std::istringstream a(rest);
    std::string rule;
    a >> rule;
    std::string arg;
    std::getline(a, arg);
    if (!arg.empty() && arg[0] == ' ') arg.erase(0, 1);
    if (rule == "refuse-user") {
      // Added to the list whatever the current rule is, and the other logon rules do not take
      // names off it.
      refusedUsers_.push_back(arg);
      // The comma logs the OK and then yields true, which keeps the answer and the return in one
      // statement.
      return ok(), true;
    }
    if (rule != "accept" && rule != "refuse" && rule != "update" && rule != "redirect" && rule != "silent" &&
        rule != "drop")
      return bad("unknown rule"), true;
    // Checked now because the address is used only at a later logon, when there is no one to
    // report an error to.
    if (rule == "redirect" && NetParseAddress(arg.c_str()) == winsock::INADDR_NONE) return bad("not an address"), true;
    logonRule_ = rule;
    logonArg_ = arg;
    return ok(), true;
  }
  if (cmd == "drop") {
    // The sessions vanish while they are being walked, which forEachSession allows for.
    forEachSession([this](Session* s) { dropSession(s); });
    return ok(), true;
  }
  if (cmd == "silent" || cmd == "talk") {
    for (auto& s : sessions_) {
      // talk also frees a session that the silent logon rule had muted, but it does not log that
      // session on.
      s->quiet = cmd == "silent";
      NetStreamSetQuiet(s->conn, s->quiet);
    }
    return ok(), true;
  }
  if (cmd == "broadcast") {
    std::istringstream a(rest);
    uint32_t id = 0;
    int priv = 0, reply = 0;
    std::string text;
    if (!(a >> id >> priv >> reply)) return bad("broadcast <id> <private> <reply> <text>"), true;
    std::getline(a, text);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    forEachSession([&](Session* s) {
      if (s->loggedOn)
        send(s, Writer(netmsg::Broadcast).u32(id).u8(priv ? 1 : 0).u8(reply ? 1 : 0).text(text).finish());
    });
    return ok(), true;
  }
  if (cmd == "logoff") {
    std::istringstream a(rest);
    uint32_t flags = 0;
    std::string ip;
    // The flags are read as hexadecimal, with or without 0x.
    if (!(a >> std::hex >> flags)) return bad("logoff <flags> [address]"), true;
    a >> ip;
    uint32_t addr = ip.empty() ? 0 : NetParseAddress(ip.c_str());
    // Goes to sessions that have not logged on as well, unlike broadcast.
    forEachSession([&](Session* s) { send(s, Writer(netmsg::Logoff).u32(flags).u32(addr).finish()); });
    return ok(), true;
  }
  if (cmd == "keepalive") {
    std::istringstream a(rest);
    unsigned interval = 0, limit = 0;
    // Both numbers travel as 16 bits, so larger ones are refused rather than cut.
    if (!(a >> interval >> limit) || interval > 65535 || limit > 65535) return bad("keepalive <interval> <limit>"), true;
    forEachSession([&](Session* s) {
      send(s, Writer(netmsg::KeepAliveParams).u16(static_cast<uint16_t>(interval)).u16(static_cast<uint16_t>(limit)).finish());
    });
    return ok(), true;
  }
  if (cmd == "rights") {
    // rights KIND=LIMIT[/UNITS] ...: new entitlements for every session and
    // every later logon, in place of the demo plan; units left default to
    // the limit.
    std::istringstream a(rest);
    std::vector<Entitlement> list;
    std::string item;
    while (a >> item) {
      char* end = nullptr;
      Entitlement e{};
      // Base 0 takes decimal and 0x numbers. For "16=50/20" the parse stops at '=', reads limit
      // 50, stops at '/', and reads units 20; for "16=50" the units stay 50.
      e.kind = static_cast<uint32_t>(std::strtoul(item.c_str(), &end, 0));
      if (*end != '=') return bad("rights KIND=LIMIT[/UNITS] ..."), true;
      e.limit = static_cast<uint32_t>(std::strtoul(end + 1, &end, 0));
      e.units = e.limit;
      if (*end == '/') e.units = static_cast<uint32_t>(std::strtoul(end + 1, &end, 0));
      // Anything left over fails the whole command. plan_ is set only after all items have parsed,
      // so an error leaves the earlier plan in force.
      if (*end) return bad("rights KIND=LIMIT[/UNITS] ..."), true;
      list.push_back(e);
    }
    plan_ = list;
    hasPlan_ = true;
    forEachSession([&](Session* s) {
      if (s->loggedOn) sendEntitlements(s, list);
    });
    return ok(), true;
  }
  if (cmd == "eod") {
    uint32_t flag = static_cast<uint32_t>(std::atoi(rest.c_str()));
    forEachSession([&](Session* s) { send(s, Writer(netmsg::EodCounter).u32(flag).finish()); });
    return ok(), true;
  }
  if (cmd == "headline") {
    // headline ARTICLE SOURCE TEXT: the headline, dated now, to every
    // streaming search whose text it holds ("*" takes all), at once.
    std::istringstream a(rest);
    uint32_t article = 0;
    unsigned source = 0;
    std::string text;
    // The source is sent as one byte, hence the limit of 255.
    if (!(a >> article >> source) || source > 255) return bad("headline <article> <source> <text>"), true;
    std::getline(a, text);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    if (text.empty()) return bad("headline <article> <source> <text>"), true;
    auto upper = [](std::string t) {
      // Goes through unsigned char because toupper is undefined for negative values, which bytes
      // above 127 can be as char.
      for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return t;
    };
    const std::string head = upper(text);
    static const char* const names[] = {"", "Market Wire", "Business Daily", "Exchange News"};
    // Source 0 and those above 3 have no name and send an empty text.
    const std::string sourceText = source < 4 ? names[source] : "";
    long long sent = 0;
    forEachSession([&](Session* s) {
      if (!s->loggedOn) return;
      for (auto& [id, sub] : s->subs) {
        if (sub.kind != netmsg::ReqHeadlines) continue;
        // Matches regardless of case, as both sides are in capitals. An empty search text is found
        // in every headline and so takes them all, as "*" does.
        if (sub.symbol != "*" && head.find(upper(sub.symbol)) == std::string::npos) continue;
        Writer w(netmsg::Headlines);
        w.u32(id).u32(1).text(text).text(sourceText).u8(static_cast<uint8_t>(source)).u32(article);
        w.i32(static_cast<int32_t>(now_)).u8(0);
        // Counts subscriptions, not sessions: a client with two matching searches gets the
        // headline twice, each under its own id.
        if (send(s, w.finish())) ++sent;
      }
    });
    say("HEADLINE sent=" + std::to_string(sent));
    return ok(), true;
  }
  if (cmd == "tick") {
    // No number means one step; zero, a negative number or a word means none. Each step does just
    // what the timer does.
    int n = rest.empty() ? 1 : std::atoi(rest.c_str());
    for (int i = 0; i < n; ++i) step();
    return ok(), true;
  }
  if (cmd == "price") {
    // price SYMBOL P1 [P2 ...]: from now on the symbol trades at P1 for one
    // step, then P2 ..., and stays at the last; "price SYMBOL off" ends it.
    std::istringstream a(rest);
    std::string symbol, item;
    if (!(a >> symbol) || !Market::validSymbol(symbol)) return bad("price <symbol> <price>... | off"), true;
    std::vector<double> path;
    while (a >> item) {
      // Only a leading "off" ends the script. After a price it goes on to strtod, fails there, and
      // the whole command is refused.
      if (item == "off" && path.empty()) break;
      char* end = nullptr;
      const double v = std::strtod(item.c_str(), &end);
      // Written as !(v > 0) so that NaN is refused along with zero and negative prices.
      if (!end || *end || !(v > 0)) return bad("price <symbol> <price>... | off"), true;
      path.push_back(v);
    }
    // Refuses a symbol with nothing after it, which would otherwise look the same as "off".
    if (path.empty() && item != "off") return bad("price <symbol> <price>... | off"), true;
    // The path starts one step ahead, so the next step shows the first price. With steps of 60
    // seconds and the clock at 1000, P1 holds from 1060 and P2 from 1120.
    market_.scriptPrices(symbol, now_ + (path.empty() ? 0 : options_.stepSeconds), options_.stepSeconds, path);
    return ok(), true;
  }
  if (cmd == "time") {
    // Sets the clock without sending anything; streams notice the new time at the next step.
    now_ = std::atoll(rest.c_str());
    return ok(), true;
  }
  if (cmd == "burst") {
    std::istringstream a(rest);
    std::string symbol;
    long long n = 0;
    if (!(a >> symbol >> n) || n <= 0) return bad("burst <symbol> <count>"), true;
    long long sent = 0;
    // No check for logon is needed, since handle() lets no subscription arise before it.
    forEachSession([&](Session* s) {
      for (auto& [id, sub] : s->subs) {
        if (sub.kind != netmsg::ReqQuotes || sub.symbol != symbol) continue;
        for (long long i = 0; i < n; ++i) {
          // The clock stands still during a burst, so the step count is what varies the quotes
          // from one message to the next.
          ++stepCount_;
          if (send(s, quoteUpdate(id, market_.quote(symbol, now_, stepCount_), sub.fields))) ++sent;
        }
      }
    });
    say("BURST sent=" + std::to_string(sent));
    return ok(), true;
  }
  if (cmd == "compress") {
    std::istringstream a(rest);
    std::string mode;
    a >> mode;
    // The threshold when none is given: at the end of the line the read fails without writing to
    // t.
    unsigned t = 100;
    a >> t;
    // Any word but on and off, or none, chooses the automatic mode.
    compressMode_ = mode == "on" ? 1 : mode == "off" ? 2 : 0;
    threshold_ = t;
    for (auto& s : sessions_)
      if (s->conn) NetStreamSetCompression(s->conn, compressMode_ == 1 || (compressMode_ == 0 && !NetStreamIsLocalPeer(s->conn, s->remote)), threshold_);
    return ok(), true;
  }
  if (cmd == "end") {
    std::istringstream a(rest);
    uint32_t first = 0, count = 0;
    int32_t status = 0;
    if (!(a >> first >> count >> status)) return bad("end <first> <count> <status>"), true;
    forEachSession([&](Session* s) { send(s, Writer(netmsg::RequestsEnded).u32(first).u32(count).i32(status).finish()); });
    return ok(), true;
  }
  if (cmd == "raw") {
    // Bytes as they are, for tests of a client's defences.
    std::vector<uint8_t> bytes;
    std::istringstream a(rest);
    std::string h;
    while (a >> h) bytes.push_back(static_cast<uint8_t>(std::strtoul(h.c_str(), nullptr, 16)));
    // A message needs at least its 8-byte header.
    if (bytes.size() < 8) return bad("raw needs a header"), true;
    forEachSession([&](Session* s) {
      // Goes round send(), so the session's quiet flag is not looked at here.
      if (s->conn) NetStreamSendRaw(s->conn, bytes.data(), static_cast<uint32_t>(bytes.size()));
    });
    return ok(), true;
  }
  if (cmd == "sessions") {
    // The count is the answer, so no OK line follows it.
    say("SESSIONS count=" + std::to_string(sessions_.size()));
    return true;
  }
  bad("unknown command");
  return true;
}

}  // namespace dataserver
