#pragma once
// What both halves of the line benchmark share: the payload size and a
// client that takes the data events' bytes into memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vclwin/vserial.h"

namespace serialbench {

constexpr size_t kPayload = 8u << 20;

class Sink : public VObject {
 public:
  explicit Sink(VSerial* line) : line_(line) {
    line->setClient(this);
    line->uponData(&Sink::onData);
    bytes.reserve(kPayload + 65536);
  }
  void onData(int) {
    char b[16384];
    uint32_t n;
    while ((n = line_->read(b, sizeof b)) > 0) bytes.append(b, n);
  }
  std::string bytes;

 private:
  VSerial* line_;
};

// Runs the loop's messages until the sink holds n bytes (bounded).
bool drain(const Sink& sink, size_t n);

// Times both ways to the payload in each iteration, in turn first (seconds;
// -1 when one fell short), and reports the line's time with raw_ms, line_ms
// and line/raw.
void compare(benchmark::State& state, const std::function<double()>& raw, const std::function<double()>& line);

// The loopback sender (its port, 0 when it cannot listen) and the raw recv
// loop's seconds for one payload from it (-1 when it fell short).
uint16_t startSender();
double rawRecv(uint16_t port);

}  // namespace serialbench
