// The VCD writer: header, initial values, and only real changes, stamped in
// the dump's time unit.
#include <gtest/gtest.h>

#include <sstream>

#include "sim/vcd.h"

namespace {

TEST(Vcd, WritesHeaderInitialValuesAndChangesOnly)
{
    std::ostringstream out;
    sim::VcdWriter vcd(out, 100);
    // Wires get their identifiers in the order they are added, as the expected text shows: `!`,
    // `"`, then `#`. The two adapter0 wires come one after the other and share a single scope.
    const int cs = vcd.add_wire("adapter0", "CS0", false);
    const int dout = vcd.add_wire("adapter0", "DO0", true);
    const int req = vcd.add_wire("adapter1", "REQ1", false);
    // The levels passed to add_wire come out here under `#0`, so DO0 starts at 1 and the first
    // change call on it below has nothing to write.
    vcd.begin();
    vcd.change(cs, true, 1000);
    vcd.change(dout, true, 1000);   // unchanged: not written
    vcd.change(dout, false, 1050);  // same 100 ns step: no second stamp
    vcd.change(req, true, 2999);    // rounded down to the step
    // Ends the dump with a bare stamp, 5000 / 100 = `#50`, though no wire changes then.
    vcd.finish(5000);
    // In this text `#29` is a time stamp, while `0#` and `1#` are levels of REQ1, whose identifier
    // happens to be `#`.
    EXPECT_EQ(out.str(), "$version macstamp-sim $end\n"
                         "$timescale 100 ns $end\n"
                         "$scope module bench $end\n"
                         "$scope module adapter0 $end\n"
                         "$var wire 1 ! CS0 $end\n"
                         "$var wire 1 \" DO0 $end\n"
                         "$upscope $end\n"
                         "$scope module adapter1 $end\n"
                         "$var wire 1 # REQ1 $end\n"
                         "$upscope $end\n"
                         "$upscope $end\n"
                         "$enddefinitions $end\n"
                         "#0\n"
                         "$dumpvars\n"
                         "0!\n"
                         "1\"\n"
                         "0#\n"
                         "$end\n"
                         "#10\n"
                         "1!\n"
                         "0\"\n"
                         "#29\n"
                         "1#\n"
                         "#50\n");
}

TEST(Vcd, TimescaleUnitFollowsTheStep)
{
    // Only the first element spells out the pair type; the braced ones after it take theirs from
    // it.
    for (auto [step, text] : {std::pair<uint64_t, const char *>{1, "1 ns"}, {1000, "1 us"}, {250, "250 ns"}}) {
        std::ostringstream out;
        sim::VcdWriter vcd(out, step);
        vcd.begin();
        // Matching from the keyword to `$end` pins the whole value, so `1000 ns` would not pass
        // for `1 us`.
        EXPECT_NE(out.str().find(std::string("$timescale ") + text + " $end"), std::string::npos) << text;
    }
}

}  // namespace
