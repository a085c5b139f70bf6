/* Entry points for the dynamic-library tests. */
static int calls;

int zevTestAdd(int a, int b) { return a + b; }
int zevTestCalls(void) { return ++calls; }
int ordinal7(void) { return 7; }
