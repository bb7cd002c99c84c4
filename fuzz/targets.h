// The fuzz targets: each takes one input and runs it through a part of the
// program that reads outside input. They trap on any broken invariant, so
// that libFuzzer (fuzz/entry.cpp) and the replay test both see a crash.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Argument lists, NUL-separated; after the first 0x01 byte, standard input.
// Run through macstamp_main against a fresh default bench.
int Cmdline(const uint8_t *data, size_t size);

// A first byte choosing -p and -s, their values on the next lines, then
// standard input for the MAC entry dialogue.
int MacEntry(const uint8_t *data, size_t size);

// An EEP file, read for a 64-word and for a 256-word part.
int EepFile(const uint8_t *data, size_t size);

// A machine file of macstamp-sim: read, built, written back, and scanned.
int MachineFile(const uint8_t *data, size_t size);

}  // namespace fuzz
