// A fresh ledger file per test, and the facts of a run on some board.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ledger/ledger.h"
#include "support/cli.h"

namespace test {

inline ledger::RunFacts Facts(const std::string &previous_image = "FFFF FFFF FFFF",
                              const std::string &station = "bench-1")
{
    ledger::RunFacts f;
    f.started_at = "2026-12-16T08:00:00Z";
    f.station = station;
    f.program_version = "V0.8";
    f.pci_location = "00:03.0";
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

class LedgerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = temp_dir() + "/ledger.db";
        db_ = Open(path_);
    }

    static std::unique_ptr<ledger::Ledger> Open(const std::string &location,
                                                ledger::OpenMode mode = ledger::OpenMode::Create)
    {
        auto opened = ledger::OpenLedger(location, mode);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
        return opened ? std::move(opened.value()) : nullptr;
    }

    // Reserves mac for a board that holds held now; the record id, or 0 when refused.
    int64_t Reserve(const std::string &mac, const std::string &held = "02:00:00:00:00:01")
    {
        auto r = db_->Reserve(Facts(), mac, held);
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r && r->Granted() ? r->record_id : 0;
    }

    void Program(const std::string &mac, ledger::Outcome outcome = ledger::Outcome::Programmed, uint16_t word = 64,
                 const std::string &held = "02:00:00:00:00:01")
    {
        const int64_t id = Reserve(mac, held);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(db_->Close(id, Closed(outcome, word)));
    }

    std::string path_;
    std::unique_ptr<ledger::Ledger> db_;
};

}  // namespace test
