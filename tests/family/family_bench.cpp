/*
 * Turns a device ID into a bench that the simulator can run: the ID picks the port layout, the
 * functions are written out as a machine file, and the simulator is started on that file. The
 * file's path is what links the steps, so a test passes the same path on to read the part back.
 */
#include "family/family_bench.h"

namespace family {

test::PciFunction Controller(uint16_t device_id, int words)
{
    test::PciFunction f;
    if (device_id == 0x100D) {
        f = test::Nic8255x(0, 3, 0xD001);
        f.config = {{0x18, 0xD001}};
        f.bar = 0x18;
        f.offset = 0x14;
    } else if (device_id == 0x1229 || device_id == 0x2449 || device_id == 0x103A || device_id == 0x24D3 ||
               device_id == 0x0105) {
        f = test::Nic8255x(0, 3, 0xE001);
    } else if (device_id == 0x1010) {
        // The 82546EB takes its I/O BAR from 0x20 whatever 0x18 holds.
        f = test::NicEecd(0, 3, device_id, 0xFEBE0000, 0xC001, 0x20);
    } else {
        f = test::NicEecd(0, 3, device_id, 0xC001, 0, 0x18);
    }
    // Set after the branches because Nic8255x is not given the ID.
    f.device_id = device_id;
    f.words = words;
    return f;
}

std::string BenchFile(const std::vector<test::PciFunction> &functions)
{
    return test::write_file(test::temp_dir() + "/bench.json", test::MachineDoc(functions).dump(2));
}

test::Words Template(size_t count, uint16_t tail)
{
    test::Words w(count, tail);
    // The pattern makes each word differ, 0x1000, 0x1101 up to 0x4F3F for word 63, so a misplaced
    // word shows.
    for (size_t i = 0; i < 64 && i < count; ++i) w[i] = static_cast<uint16_t>(0x0101 * i + 0x1000);
    return w;
}

test::RunResult Sim(const std::string &machine, std::vector<std::string> args, const std::string &input)
{
    args.insert(args.begin(), {"--machine", machine});
    return test::run_sim(args, input);
}

}  // namespace family
