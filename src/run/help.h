#pragma once

// The help text, on standard output.
void PrintHelp();
