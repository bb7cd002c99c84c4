// libFuzzer's entry point; FUZZ_TARGET names the target this binary runs.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return fuzz::FUZZ_TARGET(data, size); }
