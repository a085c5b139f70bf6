/*
 * Runs zlib deflate and inflate streams over memory or files, and packs single messages whose
 * header stays uncompressed. Every run goes through step, which feeds input and passes output
 * chunks to emit and on to the installed sink; ended_ is set at the end of the stream and decides
 * whether a run succeeded. CompressMessage and InflateMessage borrow a context through Lease,
 * either their own or, with reuse on, a shared one per direction. They install a sink that caps
 * the output and remove it before the lease ends.
 */
#include "Net/NetCompress.h"

#include <zlib.h>

#include <cstring>

#include "Net/ClientUtils.h"

struct ZStreamContext::Z {
  z_stream s{};
  // Set only after a successful init, so the destructor never ends a stream that was not started.
  bool open = false;
};

std::unique_ptr<ZStreamContext> ZStreamContext::create(int direction, int level) {
  std::unique_ptr<ZStreamContext> c(new (std::nothrow) ZStreamContext);
  if (!c) return nullptr;
  c->direction_ = direction;
  c->level_ = level;
  // Level 0 with direction 1 needs no zlib stream, since step passes the bytes through; inflating
  // needs one at any level.
  if (level != 0 || direction == 0) {
    c->z_ = new (std::nothrow) Z;
    if (!c->z_) return nullptr;
    int rc = direction ? deflateInit(&c->z_->s, level) : inflateInit(&c->z_->s);
    if (rc != Z_OK) return nullptr;
    c->z_->open = true;
  }
  return c;
}

ZStreamContext::~ZStreamContext() {
  if (z_ && z_->open) {
    if (direction_) deflateEnd(&z_->s);
    else inflateEnd(&z_->s);
  }
  delete z_;
  if (file_) std::fclose(file_);
}

bool ZStreamContext::reset() {
  ended_ = false;
  produced_ = consumed_ = remaining_ = 0;
  memory_ = nullptr;
  if (!z_ || !z_->open) return true;
  return (direction_ ? deflateReset(&z_->s) : inflateReset(&z_->s)) == Z_OK;
}

bool ZStreamContext::emit(const uint8_t* data, size_t n) {
  if (n == 0) return true;
  produced_ += n;
  return !sink_ || sink_(sinkUser_, data, n);
}

int64_t ZStreamContext::progress() const {
  if (ended_) return -1;
  return static_cast<int64_t>(consumed_);
}

// Feeds n bytes; with last the deflate stream is finished. Output chunks go
// to the sink as they fill.
bool ZStreamContext::step(const uint8_t* in, size_t n, bool last, size_t* consumed) {
  *consumed = 0;
  if (level_ == 0 && direction_ == 1) {
    if (!emit(in, n)) return false;
    *consumed = n;
    consumed_ += n;
    if (last) ended_ = true;
    return true;
  }
  z_stream& s = z_->s;
  s.next_in = const_cast<Bytef*>(in);
  s.avail_in = static_cast<uInt>(n);
  for (;;) {
    if (pump_ && !pump_()) return false;
    s.next_out = chunk_;
    s.avail_out = sizeof chunk_;
    int rc = direction_ ? deflate(&s, last ? Z_FINISH : Z_NO_FLUSH) : inflate(&s, Z_NO_FLUSH);
    size_t out = sizeof chunk_ - s.avail_out;
    if (rc == Z_STREAM_END) ended_ = true;
    // Output goes out before the end test, or the last chunk would be lost.
    if (!emit(chunk_, out)) return false;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && out == 0) break;  // no progress possible with this input
    if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    // With the input used up and the chunk not full, zlib has no more to give for now; a full
    // chunk may mean more is waiting, so the loop goes round again.
    if (s.avail_in == 0 && s.avail_out != 0) break;
  }
  *consumed = n - s.avail_in;
  consumed_ += *consumed;
  return true;
}

bool ZStreamContext::runMemory(const uint8_t* source, size_t n) {
  memory_ = source;
  remaining_ = n;
  size_t used = 0;
  bool ok = step(source, n, true, &used);
  remaining_ = n - used;
  if (!ok) return false;
  // An inflation whose stream has no end is incomplete, not a success.
  return ended_;
}

bool ZStreamContext::runFileSource(FILE* in) {
  if (!in) return false;
  if (std::fseek(in, 0, SEEK_END) != 0) return false;
  long size = std::ftell(in);
  if (size < 0 || std::fseek(in, 0, SEEK_SET) != 0) return false;
  remaining_ = static_cast<uint64_t>(size);
  uint8_t buf[kZChunkSize];
  for (;;) {
    size_t got = std::fread(buf, 1, sizeof buf, in);
    remaining_ -= got < remaining_ ? got : remaining_;
    // remaining_ reaching 0 marks the last block at once, so a file that exactly fills the buffer
    // is finished without an extra empty read.
    bool last = got < sizeof buf || remaining_ == 0;
    size_t used = 0;
    if (!step(buf, got, last, &used)) return false;
    if (last || ended_) break;
  }
  return ended_;
}

static bool fileSink(void* user, const uint8_t* data, size_t n) {
  return std::fwrite(data, 1, n, static_cast<FILE*>(user)) == n;
}

bool ZStreamContext::runToFile(const uint8_t* source, size_t n, const char* outPath) {
  FILE* out = std::fopen(outPath, "wb");
  if (!out) return false;
  file_ = out;
  setSink(fileSink, out);
  bool ok = runMemory(source, n);
  // Closing flushes buffered writes, so its failure counts as a failed run too.
  ok = std::fclose(out) == 0 && ok;
  file_ = nullptr;
  return ok;
}

// Reusable contexts.

static bool g_reuse = false;
// Each serves successive messages while reuse is on, so two messages in one direction must not
// overlap, nor may reuse be switched off during one.
static std::unique_ptr<ZStreamContext> g_deflater, g_inflater;

void SetReusableZContexts(bool on) {
  g_reuse = on;
  if (!on) {
    g_deflater.reset();
    g_inflater.reset();
  }
}

namespace {

// A context for one message: the long-lived one when reuse is on.
struct Lease {
  std::unique_ptr<ZStreamContext> owned;
  ZStreamContext* ctx = nullptr;
  Lease(int direction) {
    auto& shared = direction ? g_deflater : g_inflater;
    if (g_reuse) {
      if (!shared) shared = ZStreamContext::create(direction, direction ? 9 : 0);
      if (shared && shared->reset()) ctx = shared.get();
      return;
    }
    owned = ZStreamContext::create(direction, direction ? 9 : 0);
    ctx = owned.get();
  }
};

struct BoundedOut {
  uint8_t* base;
  size_t room;
  size_t used = 0;
};

bool boundedSink(void* user, const uint8_t* data, size_t n) {
  auto* o = static_cast<BoundedOut*>(user);
  // Refuses the whole chunk. used never passes room, so the subtraction cannot wrap.
  if (n > o->room - o->used) return false;
  std::memcpy(o->base + o->used, data, n);
  o->used += n;
  return true;
}

struct GrowOut {
  GrowBuffer buf;
  size_t max;
};

bool growSink(void* user, const uint8_t* data, size_t n) {
  auto* o = static_cast<GrowOut*>(user);
  // max counts the header as well, because it is already in buf.
  if (n > o->max - o->buf.length) return false;
  return o->buf.append(data, n);
}

}  // namespace

uint8_t* CompressMessage(const uint8_t* message, uint32_t* length, bool* compressed, uint32_t headerLength) {
  if (!message || !length || *length < headerLength) return nullptr;
  uint32_t total = *length;
  if (compressed) *compressed = false;
  auto* out = static_cast<uint8_t*>(MemAlloc(total, false));
  if (!out) return nullptr;
  // With 100 bytes and a 20-byte header, a body deflated from 80 to 50 gives length 70; if it
  // would take 80 or more, the message is copied as it is with length 100.
  size_t body = total - headerLength;
  bool done = false;
  if (body > 0) {
    Lease lease(1);
    if (lease.ctx) {
      BoundedOut sink{out + headerLength, body};
      lease.ctx->setSink(boundedSink, &sink);
      // A full output room makes the sink refuse; that means "not smaller".
      bool ended = lease.ctx->runMemory(message + headerLength, body);
      if (ended && sink.used < body) {
        std::memcpy(out, message, headerLength);
        *length = static_cast<uint32_t>(headerLength + sink.used);
        if (void* shrunk = MemReAlloc(out, *length, false)) out = static_cast<uint8_t*>(shrunk);
        if (compressed) *compressed = true;
        done = true;
      }
      // The sink is a local, and a shared context outlives it.
      lease.ctx->setSink(nullptr, nullptr);
    }
  }
  if (!done) std::memcpy(out, message, total);
  return out;
}

// Takes only a compressed body: an empty or cut-off one never reaches the end of its stream and
// gives null, with the caller's length untouched. The result is freed with MemFree.
uint8_t* InflateMessage(const uint8_t* data, uint32_t* length, uint32_t headerLength, uint32_t maxOutput) {
  if (!data || !length || *length < headerLength) return nullptr;
  GrowOut out{{}, maxOutput};
  out.buf.init(1);
  if (headerLength && !out.buf.append(data, headerLength)) return nullptr;
  if (headerLength > maxOutput) return nullptr;
  Lease lease(0);
  if (!lease.ctx) {
    out.buf.free();
    return nullptr;
  }
  lease.ctx->setSink(growSink, &out);
  bool ok = lease.ctx->runMemory(data + headerLength, *length - headerLength);
  lease.ctx->setSink(nullptr, nullptr);
  if (!ok || out.buf.length == 0) {
    out.buf.free();
    return nullptr;
  }
  *length = static_cast<uint32_t>(out.buf.length);
  return out.buf.detach();
}
