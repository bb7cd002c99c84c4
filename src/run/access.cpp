/*
 * Turns the port backend's answer about access into the 1 or 0 a run goes on with. OpenMachine and
 * ClaimAdapter each make one backend request and hand its result to Report, which words a refusal
 * for the operator. ShowBoundDriver stands apart: it only advises and cannot fail the run.
 */
#include "run/access.h"

#include <cstdio>
#include <cstring>

#include "adapter/adapter.h"
#include "hw/hw.h"
#include "hw/port.h"

namespace {

const char kWithoutLockdown[] = "boot without lockdown (Secure Boot off, or lockdown=none) to program EEPROMs";

uint8_t Report(const port::Access &access)
{
    if (access.refusal == port::Refusal::None) return 1;
    // Flushed first so that earlier console text does not appear after the refusal when both
    // streams share a terminal.
    std::fflush(stdout);
    switch (access.refusal) {
    case port::Refusal::Lockdown:
        std::fprintf(stderr, "macstamp: kernel lockdown (%s) blocks I/O port access; %s\n", access.detail,
                     kWithoutLockdown);
        break;
    // Unlike the case above, no lockdown level could be read, so the message gives a likely cause
    // and does not use access.detail.
    case port::Refusal::LockdownLikely:
        std::fprintf(stderr,
                     "macstamp: I/O ports refused to root with CAP_SYS_RAWIO, and the kernel lockdown level cannot "
                     "be read (securityfs not mounted on /sys/kernel/security?): kernel lockdown is the likely "
                     "cause; %s\n",
                     kWithoutLockdown);
        break;
    case port::Refusal::NoPortSupport:
        std::fprintf(stderr, "macstamp: no I/O port support in the kernel and no usable sysfs resource (%s: %s)\n",
                     access.detail, std::strerror(access.error));
        break;
    case port::Refusal::NoRegisterAccess:
        std::fprintf(stderr,
                     "macstamp: no access to the adapter's registers: I/O ports refused and no usable sysfs "
                     "resource (%s: %s)\n",
                     access.detail, std::strerror(access.error));
        break;
    default:
        std::fprintf(stderr, "macstamp: no access to I/O ports: %s; run as root\n", std::strerror(access.error));
        break;
    }
    return 0;
}

}  // namespace

uint8_t OpenMachine() { return Report(port::open()); }

// EEPORT and NIC_Type are read at the moment of the call, so the adapter must already be selected.
uint8_t ClaimAdapter() { return Report(port::claim(EEPORT, RegisterPorts(NIC_Type))); }

void ShowBoundDriver()
{
    char driver[64];
    char function[32];
    // No driver found means no output at all.
    if (!port::bound_driver(driver, sizeof driver, function, sizeof function)) return;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "macstamp: driver %s is bound to %s; the new address is used after the driver is reloaded "
                 "(modprobe -r %s; modprobe %s) or the machine restarts\n",
                 driver, function, driver, driver);
}
