// The facts a run hands the ledger and the way it closes the record, for
// tests that fill a ledger without running the tool.
#pragma once
#include <cstdint>
#include <gtest/gtest.h>

#include <string>

#include "ledger/ledger.h"

namespace test {

// A new, empty ledger at location, made as macstamp-ledger init makes it
// (runs never make one); location back, or "" after a test failure.
inline std::string NewLedger(const std::string &location)
{
    auto made = ledger::OpenLedger(location, ledger::OpenMode::Create);
    EXPECT_TRUE(made) << location << ": " << (made ? "" : made.error().message);
    return made ? location : "";
}

// The one line a run with a ledger says first on stderr.
inline std::string LedgerLine(const std::string &location, const std::string &station)
{
    return "macstamp: ledger " + location + ", station " + station + "\n";
}

// A run on the 82559 at pci of station, on a part that held previous_image.
inline ledger::RunFacts Facts(const std::string &previous_image = "FFFF FFFF FFFF",
                              const std::string &station = "bench-1", const std::string &pci = "00:03.0")
{
    ledger::RunFacts f;
    f.started_at = "2026-12-16T08:00:00Z";
    f.station = station;
    f.program_version = "V0.8";
    f.pci_location = pci;
    f.vendor_id = 0x8086;
    f.device_id = 0x1229;
    f.eeprom_words = 3;
    f.template_path = "/bench/82559-64.eep";
    f.previous_image = previous_image;
    return f;
}

inline ledger::Closing Closed(ledger::Outcome outcome, uint16_t word, int status = 0)
{
    ledger::Closing c;
    c.ended_at = "2026-12-16T08:00:01Z";
    c.outcome = outcome;
    c.word_reached = word;
    c.exit_status = status;
    return c;
}

// As a run closes it that read its template and wrote written_image.
inline ledger::Closing ClosedWritten(ledger::Outcome outcome, uint16_t word, int status,
                                     const std::string &written_image)
{
    ledger::Closing c = Closed(outcome, word, status);
    c.template_sha256 = std::string(64, 'a');
    c.written_image = written_image;
    return c;
}

}  // namespace test
