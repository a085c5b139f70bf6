/* A stand-in for the outside program's exchange library, for the tests: it
   is ready once the file FAKE_PFA_READY_FILE exists (at once without the
   variable), gives no symbols for the first FAKE_PFA_EMPTY_CALLS requests,
   then two, and writes what it is sent to FAKE_PFA_SENT. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static char records[2][108];
static int32_t symbolCalls;

static void putText(char* to, const char* text, size_t room) {
  size_t n = strlen(text);
  memcpy(to, text, n < room ? n : room);
}

static void put(char* r, const char* symbol, const char* name) {
  memset(r, 0, 108);
  putText(r, symbol, 31);
  putText(r + 32, name, 19);
}

EXPORT int32_t Initialize(int16_t flag) {
  const char* ready = getenv("FAKE_PFA_READY_FILE");
  if (flag != 1) return 0;
  return !ready || access(ready, F_OK) == 0 ? 7 : 0;
}

EXPORT int16_t UnInitialize(int32_t context) { return context == 7; }

EXPORT int32_t GetQuickenPFSymbols(int32_t context, char** out) {
  const char* empty = getenv("FAKE_PFA_EMPTY_CALLS");
  ++symbolCalls;
  *out = NULL;
  if (context != 7) return -1;
  if (empty && symbolCalls <= atoi(empty)) return 0;
  put(records[0], "IBM", "Intl Business Machines");
  put(records[1], "MSFT", "Microsoft");
  *out = &records[0][0];
  return 2;
}

EXPORT int32_t SendPricesToQuicken(int32_t context, const char* data, int32_t count) {
  const char* sent = getenv("FAKE_PFA_SENT");
  FILE* f;
  if (context != 7 || !sent) return -1;
  f = fopen(sent, "wb");
  if (!f) return -1;
  fwrite(data, 108, (size_t)count, f);
  fclose(f);
  return count * 10;
}

EXPORT int32_t FakeSymbolCalls(void) { return symbolCalls; }
