// The operator's input: the words typed or scanned, and one key.
#pragma once

// The next byte of standard input, or EOF at its end, on a read error, or
// once a stop signal has come: a signal at any moment ends the wait for the
// operator.
int ConsoleGetc();
// Gives back the byte ConsoleGetc just returned, for the next call.
void ConsoleUngetc(int c);
// Forgets a byte given back, for hosts that run the tool again.
void ConsoleInputReset();

// Waits for one key and discards it. On a terminal the key is taken at once,
// without a line end and without echo; otherwise one byte of standard input
// is consumed, and the end of input counts as the key.
void WaitKey();
