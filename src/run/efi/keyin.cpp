#include "run/keyin.h"

#include <cstdio>

#include "efi/streams.h"

// Straight from the keyboard: a line end left by the MAC entry must not
// count as the key.
void WaitKey()
{
    std::fflush(stdout);
    efi::wait_key();
}
