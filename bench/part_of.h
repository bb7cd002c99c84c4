// The simulated part behind the current adapter.
#pragma once
#include "hw/hw.h"
#include "sim/machine.h"

namespace perf {

// The controller whose I/O window holds EEPORT (the byte register sits
// inside the window, IOADDR at its start).
inline sim::Eeprom93 *part_of_current(sim::Machine &m)
{
    for (size_t i = 0; i < m.function_count(); ++i) {
        const uint16_t base = m.io_base(i);
        if (base != 0 && EEPORT >= base && EEPORT - base < 0x40) return m.eeprom(i);
    }
    return nullptr;
}

// Whether the part's first `count` words are these.
inline bool holds(const sim::Eeprom93 &part, const uint16_t *words, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        if (part.words()[i] != words[i]) return false;
    return true;
}

}  // namespace perf
