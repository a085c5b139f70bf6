#pragma once
// The state of the fake client library that the ZevRT tests load in place
// of the real one. The library records every call and keeps every request
// with its callback and user value, so that a test can answer it.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rt/rttypes.h"

namespace fakeclient {

struct Request {
  uint32_t id = 0;
  std::string kind;     // "quotes", "list", "ranked", "eod", "ticks", "headlines", "story", "session"
  std::string symbols;  // zero-separated for quote requests
  int32_t type = 0;
  std::string fields;
  void* callback = nullptr;
  uintptr_t user = 0;
  int32_t flag = 0;
  int32_t count = 0;
  uint32_t limit = 0;
  std::vector<uint8_t> block;  // EODDATA, TICKDATA or the option filter
  bool closed = false;
};

struct State {
  // What the next calls answer.
  int32_t openResult = 1;
  bool refuseRequests = false;
  std::vector<std::string> refusedTexts;  // headline searches that fail
  std::map<int32_t, int32_t> properties;
  std::map<std::pair<int32_t, int32_t>, uint32_t> exchangeNumbers;
  std::map<std::pair<int32_t, int32_t>, std::string> exchangeTexts;

  // What was called.
  std::vector<std::string> calls;
  RTNetworkCallback network = nullptr;
  std::string user, password;
  uint32_t interfaceVersion = 0, clientCode = 0, changeTimestamp = 0;
  int32_t alternatePort = 0, networkMode = 0;
  std::map<uint32_t, Request> requests;  // by first id
  std::vector<uint32_t> closedIds;
  std::vector<std::pair<uint32_t, std::string>> modified;
  uint32_t nextId = 100;
  int displayCalls = 0;

  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
  // The most recent request of a kind, or null.
  Request* last(const std::string& kind) {
    Request* found = nullptr;
    for (auto& [id, r] : requests)
      if (r.kind == kind) found = &r;
    return found;
  }
};

}  // namespace fakeclient

// Exported by the fake library.
extern "C" fakeclient::State* fakeClientState();
using FakeClientStateFn = fakeclient::State* (*)();
