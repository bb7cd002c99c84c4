// Drives an Eeprom93's pins from a list of timed edges, so a test can place
// every edge where a datasheet rule puts it (or just short of it).
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/eeprom93.h"

namespace test {

struct Waveform {
    struct Edge {
        uint64_t t;
        char pin;  // 'C', 'K' (SK) or 'D'
        bool level;
    };
    std::vector<Edge> edges;

    void at(uint64_t t, char pin, bool level) { edges.push_back({t, pin, level}); }

    // Plays the edges in time order; edges at one time reach the part in one drive.
    void play(sim::Eeprom93 &rom) const
    {
        std::vector<Edge> e = edges;
        std::stable_sort(e.begin(), e.end(), [](const Edge &a, const Edge &b) { return a.t < b.t; });
        bool cs = false, sk = false, di = false;
        for (size_t i = 0; i < e.size();) {
            const uint64_t t = e[i].t;
            for (; i < e.size() && e[i].t == t; ++i) {
                bool &pin = e[i].pin == 'C' ? cs : e[i].pin == 'K' ? sk : di;
                pin = e[i].level;
            }
            rom.drive(cs, sk, di, t);
        }
    }
};

// Bit timing of one CS-high period, in ns.
struct Clocking {
    uint64_t css = 1000;  // CS rise to the first SK rise
    uint64_t dis = 1000;  // DI change to the SK rise that takes it
    uint64_t skh = 1000;
    uint64_t skl = 1000;
    uint64_t dih = 0;     // nonzero: the next bit's DI changes this long after an SK rise
    uint64_t csh = 1000;  // last SK fall to CS fall
    bool cs_fall_with_sk_high = false;
};

// One command: CS rise at t, n bits of bits MSB first, CS fall. Returns the
// time of the CS fall.
inline uint64_t command(Waveform &w, uint64_t t, uint64_t bits, unsigned n, const Clocking &c)
{
    w.at(t, 'C', true);
    uint64_t rise = t + c.css, last_rise = 0, fall = 0;
    for (unsigned i = n; i-- > 0;) {
        const bool bit = (bits >> i) & 1;
        if (c.dih != 0 && last_rise != 0)
            w.at(last_rise + c.dih, 'D', bit);
        else
            w.at(rise - c.dis, 'D', bit);
        w.at(rise, 'K', true);
        fall = rise + c.skh;
        w.at(fall, 'K', false);
        last_rise = rise;
        rise = fall + c.skl;
    }
    const uint64_t cs_fall = c.cs_fall_with_sk_high ? last_rise + c.skh / 2 : fall + c.csh;
    w.at(cs_fall, 'C', false);
    return cs_fall;
}

}  // namespace test
