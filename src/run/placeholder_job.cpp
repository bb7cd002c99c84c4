// Placeholder until the programming run and the dump land; replaced by the real files.
#include "run/run.h"
uint8_t Update(const char *) { return 0; }
uint8_t DumpScreen() { return 1; }
