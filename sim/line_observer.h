// Watching a controller's EEPROM lines, for waveform capture. The machine
// calls it only when one is set, so an unwatched run pays one test of a null
// pointer per control-register write.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sim {

class LineObserver {
public:
    virtual ~LineObserver() = default;
    // Function fn's controller has just driven its part: lines holds SK 0x01,
    // CS 0x02 and DI 0x04 as the part sees them; req and gnt are the EECD
    // handshake (always false in the byte style). Also called when nothing
    // changed.
    virtual void lines_driven(size_t fn, uint32_t lines, bool req, bool gnt, uint64_t now_ns) = 0;
};

}  // namespace sim
