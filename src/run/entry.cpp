#include "run/run.h"

int main(int argc, char *argv[]) { return macstamp_main(argc, argv); }
