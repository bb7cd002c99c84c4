// The machine-file builder under the name the scan and command-line tests
// first used; new tests include support/machine_doc.h.
#pragma once
#include "support/machine_doc.h"

namespace bench = test;
