#pragma once
// zlib wrapper for message bodies: deflate at level 9 (RFC 1950 streams) and
// inflate, moving output in chunks of 2048 bytes. Every buffer returned is
// freshly allocated and owned by the caller (free it with MemFree).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

constexpr size_t kZChunkSize = 2048;

// One compression or inflation; created zero-filled, freed after use.
class ZStreamContext {
 public:
  // Receives each finished output chunk; false fails the operation.
  using Sink = bool (*)(void* user, const uint8_t* data, size_t n);
  // Called between chunks when set; false stops the operation (a quit).
  using Pump = bool (*)();

  // direction 1 deflate, 0 inflate; level 0 is a plain copy without zlib.
  static std::unique_ptr<ZStreamContext> create(int direction, int level);
  ~ZStreamContext();
  ZStreamContext(const ZStreamContext&) = delete;
  ZStreamContext& operator=(const ZStreamContext&) = delete;

  // Makes a used context ready for the next operation.
  bool reset();
  void setSink(Sink sink, void* user) { sink_ = sink; sinkUser_ = user; }
  void setPump(Pump pump) { pump_ = pump; }

  // Feeds one contiguous source; every output chunk goes to the sink. For
  // inflation the stream must end inside the source, else it fails.
  bool runMemory(const uint8_t* source, size_t n);
  // Compresses a file's content (read in 2048-byte chunks) into the sink.
  bool runFileSource(FILE* in);
  // Inflates or deflates into a newly created file.
  bool runToFile(const uint8_t* source, size_t n, const char* outPath);

  bool streamEnded() const { return ended_; }
  uint64_t produced() const { return produced_; }
  // For file sources: an estimate of the source bytes consumed; -1 once the
  // stream has ended.
  int64_t progress() const;

 private:
  ZStreamContext() = default;
  bool emit(const uint8_t* data, size_t n);
  bool step(const uint8_t* in, size_t n, bool last, size_t* consumed);

  Sink sink_ = nullptr;
  void* sinkUser_ = nullptr;
  Pump pump_ = nullptr;
  int direction_ = 0;
  int level_ = 0;
  bool ended_ = false;
  uint8_t chunk_[kZChunkSize] = {};
  FILE* file_ = nullptr;
  uint64_t remaining_ = 0;
  uint64_t produced_ = 0;
  uint64_t consumed_ = 0;
  const uint8_t* memory_ = nullptr;
  struct Z;
  Z* z_ = nullptr;
};

// Message bodies. The header is the first headerLength (8) bytes.
//
// Compress: a new buffer with the header and the deflated body when the
// stream ends within the body's own size and is smaller than it (compressed
// set, length = header + compressed size); else a copy of the message
// (compressed clear). None when memory runs out or arguments are missing.
uint8_t* CompressMessage(const uint8_t* message, uint32_t* length, bool* compressed, uint32_t headerLength = 8);

// Inflate: with headerLength 8 the input is the whole message and the result
// starts with a copy of its header; with 0 the input is a bare zlib stream.
// length is the input length on entry and the output length on return. None
// when the stream is corrupt, ends early, or the output would pass
// maxOutput bytes.
uint8_t* InflateMessage(const uint8_t* data, uint32_t* length, uint32_t headerLength, uint32_t maxOutput);

// Reuse one deflate and one inflate context for every message instead of a
// fresh pair each time (off by default).
void SetReusableZContexts(bool on);
