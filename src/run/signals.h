// Stopping a run by a signal. SIGINT, SIGTERM, SIGHUP and SIGQUIT only record
// themselves in StopSignal; the run stops at the next point where the EEPROM
// is safe to leave (between words, between dump words, at a console read),
// gives the lines back, says so once and returns 128 + the signal.
#pragma once

// Installs the handlers for the rest of the process. System calls interrupted
// by them are restarted, so console output and file reads are never cut.
void CatchStopSignals();

// How many stop signals have come since the start (the first sets
// StopSignal, and each one counts).
unsigned StopsSoFar();

enum WaitResult { kWaitReady, kWaitExpired, kWaitStopped };

// Waits up to TimeoutMs (-1: without end) for Events on fd (fd -1: for
// nothing), unless more than StopsSeen stop signals have come or come during
// the wait. No signal is lost between the test of the count and the wait:
// the stop signals are let in only for the wait itself, whatever mask the
// process was started with.
WaitResult WaitReady(int fd, short Events, int TimeoutMs, unsigned StopsSeen);

// Waits until fd has input: 1, or 0 once a stop signal has come.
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

// The status of a run that has come to its end: once a stop has come, the
// one stop line (unless said already) and 128 + the signal; else status.
int StopOutcome(int status);

// No stop caught and none reported, for hosts that run the tool again.
void ResetStop();
// The count of StopsSoFar back to 0 (part of ResetStop).
void ResetStopCount();
