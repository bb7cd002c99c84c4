#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapter/adapter.h"
#include "adapter/hexnum.h"
#include "adapter/places.h"
#include "hw/hw.h"
#include "settings/settings.h"

namespace {

// An index names an adapter only inside the table and on a filled entry.
bool NamesAdapter(long index) { return index >= 0 && index < kMaxAdapters && Adapter[index][0] != 0; }

uint8_t MakeCurrent(long index)
{
    MakeEntryCurrent(index);
    return 1;
}

// The -id list: hexadecimal device IDs separated by commas; empty fields are
// skipped. A comma is never part of a number, so each field is read in place.
bool ListHolds(const char *list, uint16_t device)
{
    for (const char *field = list; *field != '\0'; ++field) {
        if (*field == ',') continue;
        if (ReadHex16(field) == device) return true;
        field = std::strchr(field, ',');
        if (field == nullptr) break;
    }
    return false;
}

// Points the operator at the board whose firmware gave the controller no I/O
// port, instead of driving whatever ports its BAR's low bits happen to name.
void ReportUnusable(long index)
{
    const AdapterPlace &p = AdapterPlaces[index];
    std::fflush(stdout);
    std::fprintf(stderr, "macstamp: adapter %ld (%02x:%02x.%x) has no I/O port assigned (BAR 0x%02X = 0x%08X)\n", index,
                 p.bus, p.device, p.function, p.bar_offset, static_cast<unsigned>(p.bar));
}

}  // namespace

void MakeEntryCurrent(long index)
{
    EEPORT = Adapter[index][0];
    NIC_Type = Adapter[index][1];
    NIC_Device = Adapter[index][2];
}

uint8_t SetAdapter(const char *AdapterNum)
{
    long index = std::strtol(AdapterNum, nullptr, 10);
    LanNum = static_cast<int16_t>(index);

    if (AdapterUnusable(index)) {
        ReportUnusable(index);
        return 0;
    }
    if (xID) {
        if (NamesAdapter(index) && ListHolds(sID, Adapter[index][2])) return MakeCurrent(index);
        std::printf("The adapter device ID mismatch\n");
        return 0;
    }
    if (!NamesAdapter(index)) {
        std::printf("Adapter not found...\n");
        return 0;
    }
    return MakeCurrent(index);
}
