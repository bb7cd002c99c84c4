// --version, the one request every program answers the same way.
#pragma once

// True when the whole command line is "--version".
bool AsksForVersion(int argc, char *argv[]);

// Prints "<program> <release>" and returns the exit status: 1 when standard
// output could not take the line.
int PrintVersion(const char *program);
