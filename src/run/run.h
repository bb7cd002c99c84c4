// Run control: the command line, the programming run and the contents dump.
#pragma once
#include <cstdint>

// Exit statuses of a run.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;       // asked to program or dump, and it did not happen whole, or the output was lost
constexpr int kExitNoAdapter = 255;  // no -a, a bad selection, a refused option, or help instead of -i/-d

// The whole run; returns the process exit status (0, 1 or 255).
int macstamp_main(int argc, char *argv[]);

// Every program-wide setting and hardware value back to its start-up state.
// A process runs macstamp_main once; a host that runs it again (tests, fuzzing)
// calls this in between.
void ResetProgramState();

// Programming run: 1 when the whole image was written, 0 otherwise.
uint8_t Update(const char *FileName);

// Contents dump: 1 when every word was read, 0 when a read failed.
uint8_t DumpScreen();
