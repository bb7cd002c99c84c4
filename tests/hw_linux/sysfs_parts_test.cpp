// The sysfs pieces of the Linux backend, each against a fake tree.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "hw/linux/bound_driver.h"
#include "hw/linux/io_window.h"
#include "hw/linux/lockdown.h"
#include "hw/linux/resource_file.h"
#include "hw/linux/sysfs_config.h"
#include "hw_linux/fake_sysfs.h"
#include "support/cli.h"

namespace {

// All ones is what a PCI bus returns when no device answers.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;

// Mechanism #1 address of bus b, device d, function f, register r.
constexpr uint32_t cf8(uint32_t b, uint32_t d, uint32_t f, uint32_t r)
{
    // Nothing is masked, so d must stay below 32 and f below 8 or they spill into the next field.
    // cf8(2, 31, 0, 0) gives 0x8002F800.
    return 0x80000000u | b << 16 | d << 11 | f << 8 | r;
}

TEST(SysfsConfig, ReadsWhatTheBusWouldGive)
{
    test::FakeSysfs sys;
    sys.add_function("0000:00:03.0", 0x8086, 0x1229, 1, 0xC000, 64);
    // Sysfs names are hexadecimal: 1f is the device 31 asked for below.
    sys.add_function("0000:02:1f.0", 0x8086, 0x100E, 2, 0xD000, 64);
    // Config space cut to 64 bytes, so 0x3C is the last whole register and 0x40 is already past
    // the end.
    sys.add_function("0000:00:05.0", 0x8086, 0x1010, 4, 0xE000, 64, 64);
    hwlinux::SysfsConfig config(sys.root());
    ASSERT_TRUE(config.present());

    struct Case {
        const char *what;
        uint32_t address;
        uint32_t want;
    } cases[] = {
        {"IDs of bus 0 device 3", cf8(0, 3, 0, 0x00), 0x12298086u},
        {"its I/O BAR at 0x14", cf8(0, 3, 0, 0x14), 0xC001u},
        {"IDs of bus 2 device 31", cf8(2, 31, 0, 0x00), 0x100E8086u},
        {"back to the first function", cf8(0, 3, 0, 0x00), 0x12298086u},
        {"a device that does not exist", cf8(0, 4, 0, 0x00), kAbsent},
        {"another function of a present device", cf8(0, 3, 1, 0x00), kAbsent},
        {"no enable bit", cf8(0, 3, 0, 0x00) & 0x7FFFFFFFu, kAbsent},
        {"the last register the unprivileged see", cf8(0, 5, 0, 0x3C), 0u},
        {"beyond what the unprivileged see", cf8(0, 5, 0, 0x40), kAbsent},
        {"low bits of the offset ignored", cf8(0, 3, 0, 0x16), 0xC001u},
    };
    // One SysfsConfig answers all rows in order. That matters for the row that goes back to the
    // first function: it would fail if data of the function read before it were kept. In the last
    // row 0x16 is rounded down to 0x14.
    for (const auto &c : cases) EXPECT_EQ(config.read(c.address), c.want) << c.what;
}

TEST(SysfsConfig, AbsentWithoutPciDevicesInSysfs)
{
    const std::string empty = test::temp_dir();
    // The directory holds no bus/pci/devices. A read is still allowed and answers like an empty
    // bus.
    hwlinux::SysfsConfig config(empty);
    EXPECT_FALSE(config.present());
    EXPECT_EQ(config.read(cf8(0, 3, 0, 0)), kAbsent);
}

TEST(IoWindow, FindsTheIoBarHoldingTheWholeRange)
{
    test::FakeSysfs sys;
    sys.add_function("0000:00:03.0", 0x8086, 0x1229, 1, 0xC000, 64);
    sys.add_function("0000:00:04.0", 0x8086, 0x100E, 2, 0xD000, 8);

    auto w = hwlinux::find_io_window(sys.root(), 0xC00E, 1);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->function, "0000:00:03.0");
    EXPECT_EQ(w->bar, 1);
    // start is the base of the BAR, not the port asked for. The place in resourceN is the
    // difference, 0xC00E - 0xC000 = 0x0E.
    EXPECT_EQ(w->start, 0xC000u);

    // An exact fit: the BAR covers 0xD000 to 0xD007, both included. The same length from 0xD004
    // would need 0xD00B and finds nothing.
    w = hwlinux::find_io_window(sys.root(), 0xD000, 8);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->function, "0000:00:04.0");
    EXPECT_EQ(w->bar, 2);

    EXPECT_FALSE(hwlinux::find_io_window(sys.root(), 0xD004, 8)) << "runs past the BAR's end";
    EXPECT_FALSE(hwlinux::find_io_window(sys.root(), 0xBFFF, 1)) << "below every BAR";
    EXPECT_FALSE(hwlinux::find_io_window(test::temp_dir(), 0xC00E, 1)) << "no sysfs";
}

TEST(ResourceFile, AccessesLandAtThePortsPlaceInTheBar)
{
    test::FakeSysfs sys;
    sys.add_function("0000:00:03.0", 0x8086, 0x100E, 2, 0xD000, 16);
    // The window is given by hand as function, BAR number and start port, so this test does not
    // depend on find_io_window.
    hwlinux::ResourceFile regs(sys.root(), {"0000:00:03.0", 2, 0xD000});
    // The file is opened in the constructor, and 0 means that it worked. Without it the accesses
    // below have nothing to reach.
    ASSERT_EQ(regs.error(), 0);

    regs.write32(0xD000, 0x00000010u);
    regs.write32(0xD004, 0x11223344u);
    regs.write8(0xD00E, 0x5A);
    // Bytes are stored low first, and the explicit length keeps the zero bytes in the expected
    // text.
    EXPECT_EQ(sys.resource_bytes("0000:00:03.0", 2, 0, 8), std::string("\x10\0\0\0\x44\x33\x22\x11", 8));
    EXPECT_EQ(regs.read32(0xD004), 0x11223344u);
    EXPECT_EQ(regs.read8(0xD00E), 0x5A);
    // 0xD010 is offset 16, the first byte after a BAR of 16 ports. It reads as all ones, like an
    // unanswered port.
    EXPECT_EQ(regs.read8(0xD010), 0xFF) << "past the end of the BAR";
}

TEST(ResourceFile, ReportsWhyItCannotOpen)
{
    test::FakeSysfs sys;
    // The function was never added, so there is no file to open. The constructor does not throw;
    // the errno waits in error().
    hwlinux::ResourceFile regs(sys.root(), {"0000:00:03.0", 1, 0xC000});
    EXPECT_EQ(regs.error(), ENOENT);
}

TEST(Lockdown, LevelFromTheBracketedWord)
{
    struct Case {
        const char *text;
        // nullopt means that no level could be read, which is not the same as the level "none".
        std::optional<std::string> want;
    } cases[] = {
        {"[none] integrity confidentiality\n", "none"},
        {"none [integrity] confidentiality\n", "integrity"},
        {"none integrity [confidentiality]\n", "confidentiality"},
        {"", std::nullopt},
        {"none integrity confidentiality\n", std::nullopt},
    };
    for (const auto &c : cases) {
        test::FakeSysfs sys;
        sys.set_lockdown(c.text);
        EXPECT_EQ(hwlinux::lockdown_level(sys.lockdown_file()), c.want) << c.text;
    }
    // A missing file gives the same answer as one without a bracketed word.
    EXPECT_EQ(hwlinux::lockdown_level(test::temp_dir() + "/no-securityfs"), std::nullopt);
}

TEST(BoundDriver, NameOfTheDriverLink)
{
    test::FakeSysfs sys;
    sys.add_function("0000:00:03.0", 0x8086, 0x1229, 1, 0xC000, 64);
    // Added but never bound. This function and 00:09.0, which does not exist at all, both give an
    // empty name.
    sys.add_function("0000:00:04.0", 0x8086, 0x1229, 1, 0xC040, 64);
    sys.bind_driver("0000:00:03.0", "e100");
    EXPECT_EQ(hwlinux::bound_driver(sys.root(), "0000:00:03.0"), "e100");
    EXPECT_EQ(hwlinux::bound_driver(sys.root(), "0000:00:04.0"), "");
    EXPECT_EQ(hwlinux::bound_driver(sys.root(), "0000:00:09.0"), "");
}

}  // namespace
