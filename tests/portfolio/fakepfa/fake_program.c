/* A stand-in for the outside portfolio program, for the tests: once started
   it makes the exchange library's ready file (FAKE_PFA_READY_FILE) and ends,
   as a program that has come up and answers its library. */
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  const char* ready = getenv("FAKE_PFA_READY_FILE");
  FILE* f;
  if (!ready) return 1;
  f = fopen(ready, "w");
  if (!f) return 1;
  fclose(f);
  return 0;
}
