// The Linux machine with the ports refused, as for a process without
// CAP_SYS_RAWIO or a kernel without I/O ports: every access goes through the
// fake sysfs tree, and the refusals come back as values.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hw/linux/linux_machine.h"
#include "hw_linux/fake_sysfs.h"
#include "support/cli.h"

namespace {

// ports_refused is the errno with which the port request is to fail. The field after root, which
// the refusal table below sets as rawio, keeps its default.
hwlinux::LinuxMachine machine_on(const test::FakeSysfs &sys, int ports_refused, bool root = true)
{
    return hwlinux::LinuxMachine({sys.root(), sys.lockdown_file(), ports_refused, root});
}

TEST(LinuxMachine, ScanAndRegistersThroughSysfsWhenPortsAreRefused)
{
    test::FakeSysfs sys;
    // Two functions with separate I/O ranges; only the second is claimed, so the first shows
    // whether accesses stray.
    sys.add_function("0000:00:03.0", 0x8086, 0x1229, 1, 0xC000, 64);
    sys.add_function("0000:01:00.0", 0x8086, 0x100E, 2, 0xD000, 8);
    sys.bind_driver("0000:01:00.0", "e1000");
    sys.set_lockdown("[none] integrity confidentiality\n");
    auto m = machine_on(sys, EPERM);

    ASSERT_EQ(m.open().refusal, port::Refusal::None);
    // Bus 1, device 0, register 0. Register 0x18 further down is BAR 2 of the same function and
    // reads back with the I/O bit set, 0xD001.
    m.out32(0xCF8, 0x80010000u);
    EXPECT_EQ(m.in32(0xCFC), 0x100E8086u);
    m.out32(0xCF8, 0x80010018u);
    EXPECT_EQ(m.in32(0xCFC), 0xD001u);

    ASSERT_EQ(m.claim(0xD000, 8).refusal, port::Refusal::None);
    m.out32(0xD000, 0x10);
    m.out32(0xD004, 0xCAFE0013u);
    // Ports 0xD000 and 0xD004 land at offsets 0 and 4, low byte first, so 0xCAFE0013 is stored as
    // 13 00 FE CA. The length is given because the text contains zero bytes and would otherwise
    // end at the first.
    EXPECT_EQ(sys.resource_bytes("0000:01:00.0", 2, 0, 8), std::string("\x10\0\0\0\x13\0\xFE\xCA", 8));
    EXPECT_EQ(m.in32(0xD004), 0xCAFE0013u);

    // Port 0x80 and ports outside the claimed window are never reached.
    m.out8(0x80, 0x14);
    // This port lies in the first function's BAR, at offset 0x0E, but was not claimed. The write
    // is dropped, the read gives all ones, and the function's file keeps its zero.
    m.out8(0xC00E, 0x01);
    EXPECT_EQ(m.in8(0xC00E), 0xFF);
    EXPECT_EQ(sys.resource_bytes("0000:00:03.0", 1, 0x0E, 1), std::string(1, '\0'));

    EXPECT_EQ(m.function(), "0000:01:00.0");
    EXPECT_EQ(m.driver(), "e1000");
}

TEST(LinuxMachine, ByteRegisterThroughItsResourceFile)
{
    test::FakeSysfs sys;
    sys.add_function("0000:00:03.0", 0x8086, 0x1229, 1, 0xC000, 64);
    auto m = machine_on(sys, ENOSYS);
    ASSERT_EQ(m.open().refusal, port::Refusal::None);
    // A claim may cover part of a BAR: one port, 0x0E into a range of 64.
    ASSERT_EQ(m.claim(0xC00E, 1).refusal, port::Refusal::None);
    m.out8(0xC00E, 0x4A);
    EXPECT_EQ(sys.resource_bytes("0000:00:03.0", 1, 0x0E, 1), "\x4A");
    EXPECT_EQ(m.in8(0xC00E), 0x4A);
    EXPECT_EQ(m.in32(0xC00E), 0xFFFFFFFFu) << "a dword would run past the one claimed port";
    // No driver was bound to this function, which gives an empty name and not an error.
    EXPECT_EQ(m.driver(), "");
}

TEST(LinuxMachine, RefusalsBeforeAnythingIsWritten)
{
    // lockdown nullptr: no securityfs. Root with CAP_SYS_RAWIO is refused the
    // ports by little else than lockdown; where its level cannot be read, the
    // refusal says that it is likely.
    struct Case {
        const char *what;
        // The errno the port request fails with: EPERM for refused ports, ENOSYS for a kernel
        // without them.
        int ports_refused;
        bool root;
        bool rawio;
        // False points the machine at a directory without a PCI tree, which takes away the way
        // around the ports.
        bool sysfs;
        // nullptr leaves the lockdown file out, while an empty string creates it without text.
        const char *lockdown;
        uint16_t claim_port;  // 0: the refusal comes from open
        port::Refusal want;
        // Not always the errno of the port request. The rows without root expect EPERM even where
        // the ports fail with ENOSYS, and the rows that fail in claim expect the ENOENT of the BAR
        // or file lookup.
        int want_error;
        const char *want_detail;
    } cases[] = {
        {"lockdown", EPERM, true, true, true, "none [integrity] confidentiality\n", 0, port::Refusal::Lockdown, EPERM,
         "integrity"},
        {"not root", EPERM, false, false, true, "", 0, port::Refusal::NotPermitted, EPERM, ""},
        {"not root, no port support", ENOSYS, false, false, true, "", 0, port::Refusal::NotPermitted, EPERM, ""},
        {"ports refused, no sysfs", EPERM, true, false, false, "", 0, port::Refusal::NotPermitted, EPERM, ""},
        {"no port support, no sysfs", ENOSYS, true, true, false, nullptr, 0, port::Refusal::NoPortSupport, ENOSYS,
         "no sysfs PCI devices"},
        {"no port support, port in no BAR", ENOSYS, true, true, true, nullptr, 0xE00E, port::Refusal::NoPortSupport,
         ENOENT, "port 0xE00E"},
        {"ports refused, port in no BAR", EPERM, true, false, true, "", 0xE00E, port::Refusal::NoRegisterAccess, ENOENT,
         "port 0xE00E"},
        {"ports refused, resource file gone", EPERM, true, false, true, "", 0xC00E, port::Refusal::NoRegisterAccess,
         ENOENT, "0000:00:03.0"},
        {"CAP_SYS_RAWIO refused, no lockdown level, resource file gone", EPERM, true, true, true, nullptr, 0xC00E,
         port::Refusal::LockdownLikely, ENOENT, "0000:00:03.0"},
        {"CAP_SYS_RAWIO refused, no lockdown level, no sysfs", EPERM, true, true, false, nullptr, 0,
         port::Refusal::LockdownLikely, EPERM, ""},
        {"CAP_SYS_RAWIO refused, lockdown none", EPERM, true, true, true, "[none] integrity confidentiality\n", 0xC00E,
         port::Refusal::NoRegisterAccess, ENOENT, "0000:00:03.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeSysfs sys;
        if (c.sysfs) {
            sys.add_function("0000:00:03.0", 0x8086, 0x1229, 1, 0xC000, 64);
            // Only resource1 goes; the config and the resource list stay. Port 0xC00E is therefore
            // still found in the BAR, and the refusal comes from opening the file.
            std::remove(sys.resource_path("0000:00:03.0", 1).c_str());
        }
        const std::string root = c.sysfs ? sys.root() : test::temp_dir();
        // The file always lies in the fake tree, also for rows whose machine gets another root, so
        // the lockdown level and the PCI tree vary independently.
        if (c.lockdown != nullptr) sys.set_lockdown(c.lockdown);
        hwlinux::LinuxMachine m({root, sys.lockdown_file(), c.ports_refused, c.root, c.rawio});
        port::Access a = m.open();
        // Where the refusal is due from claim, open has to succeed first. The claim's result then
        // replaces it, so the checks below serve both kinds of row.
        if (c.claim_port != 0) {
            ASSERT_EQ(a.refusal, port::Refusal::None) << c.what;
            a = m.claim(c.claim_port, 1);
        }
        EXPECT_EQ(a.refusal, c.want) << c.what;
        EXPECT_EQ(a.error, c.want_error) << c.what;
        EXPECT_STREQ(a.detail, c.want_detail) << c.what;
    }
}

TEST(LinuxMachine, ResourceFileThatTakesNoWritesIsRefused)
{
    test::FakeSysfs sys;
    sys.add_function("0000:00:03.0", 0x8086, 0x1229, 1, 0xC000, 64);
    // Reads give zeros, every write fails, as a locked-down kernel does.
    const std::string path = sys.resource_path("0000:00:03.0", 1);
    // The regular file has to go first, as a link cannot be created over an existing name.
    std::remove(path.c_str());
    std::filesystem::create_symlink("/dev/full", path);
    auto m = machine_on(sys, EPERM);
    ASSERT_EQ(m.open().refusal, port::Refusal::None);
    const port::Access a = m.claim(0xC00E, 1);
    EXPECT_EQ(a.refusal, port::Refusal::NoRegisterAccess);
    // /dev/full gives ENOSPC on writing only, so this error shows that claim itself tries a write.
    // The refusal thus arrives before the caller touches a register.
    EXPECT_EQ(a.error, ENOSPC);
    EXPECT_STREQ(a.detail, "0000:00:03.0");
}

}  // namespace
