// Stopping a run by a signal. SIGINT, SIGTERM, SIGHUP and SIGQUIT only record
// themselves in StopSignal; the run stops at the next point where the EEPROM
// is safe to leave (between words, between dump words, at a console read),
// gives the lines back, says so once and returns 128 + the signal.
#pragma once

// Installs the handlers for the rest of the process. System calls interrupted
// by them are restarted, so console output and file reads are never cut.
void CatchStopSignals();

// While on, a stop signal ends a console read (the MAC entry, the key of the
// dump's pause) instead of restarting it.
void ConsoleReadInterruptible(bool on);

// Waits until fd has input: 1, or 0 when a stop signal came first. No signal
// is lost between the test of the flag and the wait.
int WaitInput(int fd);

// Ctrl-Z (and the other job-control stops) are held while the EEPROM lines are
// taken: a stopped job must never leave the part write-enabled or the
// controller locked out of its EEPROM. Released, a held stop takes effect.
void HoldJobStop();
void ReleaseJobStop();

// The one stderr line about the stop (later calls print nothing).
void ReportStop(const char *format, ...) __attribute__((format(printf, 1, 2)));

// 128 + the caught signal: the exit status of a stopped run.
int StopStatus();

// No stop caught and none reported, for hosts that run the tool again.
void ResetStop();
