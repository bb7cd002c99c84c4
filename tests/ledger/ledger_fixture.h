// A fresh ledger file per test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ledger/ledger.h"
#include "support/cli.h"
#include "support/ledger_facts.h"

namespace test {

// Gives each test its own open ledger on a file in a temporary directory, and short ways to fill
// it. SetUp opens the file through Open, which makes it when it is not there; Reserve asks for an
// address on behalf of a board that holds another, and Program goes on to close that record with
// an outcome.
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
        // Id 0 means refused; stopping here keeps Close from being asked about a record the run
        // never got.
        ASSERT_NE(id, 0);
        ASSERT_TRUE(db_->Close(id, Closed(outcome, word)));
    }

    std::string path_;
    std::unique_ptr<ledger::Ledger> db_;
};

}  // namespace test
