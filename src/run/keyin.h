// One key from the operator, not echoed.
#pragma once

// Waits for one key and discards it. On a terminal the key is taken at once,
// without a line end and without echo; otherwise one byte of standard input
// is consumed, and the end of input counts as the key.
void WaitKey();
